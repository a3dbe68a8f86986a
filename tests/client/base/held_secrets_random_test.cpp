// The held secrets under random shapes and interleavings: a reference set of
// the held pieces is checked after every Hold (old and new pieces masked,
// pieces never held left alone), and several threads hold while others mask
// through many growths of the table.
#include "base/HeldSecrets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A secret drawn from `alphabet` (few letters: pieces collide and repeat,
// secrets come back), with a mark now and then.
std::string RandomSecret(std::mt19937_64& random, const std::string& alphabet, size_t longest) {
  std::string made(random() % longest + 1, ' ');
  for (char& c : made) c = random() % 16 == 0 ? '-' : alphabet[random() % alphabet.size()];
  return made;
}

// Every run of 8 letters and digits of `secret`, in order.
std::vector<std::string> Pieces(const std::string& secret) {
  std::vector<std::string> pieces;
  size_t run = 0;
  for (size_t i = 0; i < secret.size(); ++i) {
    run = std::isalnum(static_cast<unsigned char>(secret[i])) ? run + 1 : 0;
    if (run >= 8) pieces.push_back(secret.substr(i - 7, 8));
  }
  return pieces;
}

// One thread: after every Hold, each piece of the new secret, a sample of
// the pieces held before and of windows never held mask as the reference
// set says; at the end, every held piece.
TEST(HeldSecretsRandomTest, EveryHeldPieceIsMaskedAfterEveryHold) {
  struct Shape {
    const char* alphabet;
    size_t longest;
    int holds;
  };
  const Shape shapes[] = {
      {"ab", 12, 3000},                                                    // pieces repeat, secrets held twice
      {"abc1", 40, 3000},                                                  // collisions, pieces already held
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 8, 20000},  // many tiny secrets
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 300, 1500},
  };
  for (const Shape& shape : shapes) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(shape.alphabet).substr(0, 8) + " seed " + std::to_string(seed));
      CHeldSecrets::ForgetAllForTesting();
      std::mt19937_64 random(seed);
      std::set<std::string> held;
      std::vector<std::string> order;  // held pieces in the order first held
      for (int step = 0; step < shape.holds; ++step) {
        const std::string secret = RandomSecret(random, shape.alphabet, shape.longest);
        CHeldSecrets::Hold(secret);
        for (const std::string& piece : Pieces(secret))
          if (held.insert(piece).second) order.push_back(piece);
        for (const std::string& piece : Pieces(secret))
          ASSERT_EQ(CHeldSecrets::Mask("<" + piece + ">"), "<***>") << "step " << step;
        for (int k = 0; k < 4 && !order.empty(); ++k) {
          const std::string& piece = order[k == 0 ? 0 : random() % order.size()];
          ASSERT_EQ(CHeldSecrets::Mask("<" + piece + ">"), "<***>") << "step " << step;
        }
        std::string other = RandomSecret(random, shape.alphabet, 1) + RandomSecret(random, shape.alphabet, 1);
        while (other.size() < 8) other += shape.alphabet[random() % std::string(shape.alphabet).size()];
        if (Pieces(other).size() == 1 && !held.count(other)) {
          ASSERT_EQ(CHeldSecrets::Mask("<" + other + ">"), "<" + other + ">") << "step " << step;
        }
      }
      for (const std::string& piece : order) ASSERT_EQ(CHeldSecrets::Mask("<" + piece + ">"), "<***>");
    }
  }
  CHeldSecrets::ForgetAllForTesting();
}

// Holders on several threads, each through many growths of the table, while
// maskers check random pieces of secrets whose Hold returned before the
// mask began (each holder's counter tells), the first and the latest alike.
TEST(HeldSecretsRandomTest, HoldersAndMaskersOnManyThreadsLoseNoPiece) {
  constexpr int kHolders = 3, kMaskers = 3, kEach = 1500;
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    CHeldSecrets::ForgetAllForTesting();
    // Each holder's secrets, made before the threads start.
    std::vector<std::vector<std::string>> secrets(kHolders);
    std::mt19937_64 random(seed);
    for (auto& mine : secrets)
      for (int i = 0; i < kEach; ++i) {
        std::string secret = RandomSecret(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 60);
        while (Pieces(secret).empty()) secret += RandomSecret(random, "abcdefgh", 20);
        mine.push_back(secret);
      }
    std::atomic<int> returned[kHolders];
    for (auto& r : returned) r.store(0);
    std::atomic<int> holders_left{kHolders};
    std::atomic<int> leaks{0};
    std::vector<std::thread> threads;
    for (int m = 0; m < kMaskers; ++m)
      threads.emplace_back([&, m] {
        std::mt19937_64 mine(seed * 100 + m);
        bool last_round = false;
        while (!last_round) {
          last_round = holders_left.load() == 0;  // one more round once all returned
          for (int h = 0; h < kHolders; ++h) {
            const int count = returned[h].load(std::memory_order_acquire);
            if (count == 0) continue;
            for (const int i : {0, count - 1, static_cast<int>(mine() % count)}) {
              const std::vector<std::string> pieces = Pieces(secrets[h][i]);
              const std::string& piece = pieces[mine() % pieces.size()];
              if (CHeldSecrets::Mask("x " + piece + " y") != "x *** y") ++leaks;
            }
          }
        }
      });
    for (int h = 0; h < kHolders; ++h)
      threads.emplace_back([&, h] {
        for (int i = 0; i < kEach; ++i) {
          CHeldSecrets::Hold(secrets[h][i]);
          returned[h].store(i + 1, std::memory_order_release);
        }
        --holders_left;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(leaks.load(), 0);
    for (const auto& mine : secrets)
      for (const std::string& secret : mine)
        for (const std::string& piece : Pieces(secret)) ASSERT_EQ(CHeldSecrets::Mask(piece), "***") << secret;
  }
  CHeldSecrets::ForgetAllForTesting();
}

}  // namespace
