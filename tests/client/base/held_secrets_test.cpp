// The held secrets: every spelling of a held ticket in a log text, short
// secrets, several secrets at once, the log records themselves, and holding
// while other threads write records.
#include "base/Logging.h"

#include "base/HeldSecrets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "SecretPieces.h"
#include "TestLabel.h"
#include "base/LogMask.h"

namespace {

// Letters and digits on both sides of a "/", as base64 tickets have.
const std::string kTicket = "Zt7Qx2Lm9Kp4/Wd8Rv3Ny6=";

using test_support::SurvivingAlnumRun;

struct SpellingCase {
  const char* input;     // "$" stands for the ticket as that writer writes it
  const char* written;   // the ticket as written
  const char* expected;  // "$" for nothing
};

void PrintTo(const SpellingCase& c, std::ostream* os) { *os << test_support::TestLabel(c.input); }

std::string Fill(const std::string& pattern, const std::string& written) {
  const size_t at = pattern.find('$');
  return at == std::string::npos ? pattern : pattern.substr(0, at) + written + pattern.substr(at + 1);
}

class HeldTicketTest : public ::testing::TestWithParam<SpellingCase> {
 protected:
  void SetUp() override {
    CHeldSecrets::ForgetAllForTesting();
    CHeldSecrets::Hold(kTicket);
  }
  void TearDown() override { CHeldSecrets::ForgetAllForTesting(); }
};

// Spellings that no name rule knows: masked once the ticket is held, each
// run of the text that holds a piece of it as a whole.
TEST_P(HeldTicketTest, EverySpellingOfTheHeldTicketIsMasked) {
  const SpellingCase& c = GetParam();
  const std::string masked = MaskSecrets(Fill(c.input, c.written));
  EXPECT_EQ(masked, c.expected);
  EXPECT_EQ(SurvivingAlnumRun(masked, kTicket), "");
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, HeldTicketTest,
    ::testing::Values(
        SpellingCase{"GET /v1/x HTTP/1.1\r\nAuthorization: Bearer $\r\nHost: h", "Zt7Qx2Lm9Kp4/Wd8Rv3Ny6=",
                     "GET /v1/x HTTP/1.1\r\nAuthorization: Bearer ***/***=\r\nHost: h"},
        SpellingCase{"Cookie: lang=zh; sid=$; theme=dark", "Zt7Qx2Lm9Kp4%2FWd8Rv3Ny6%3D",
                     "Cookie: lang=zh; sid=***%***%3D; theme=dark"},
        SpellingCase{R"({"uid":7,"token":"$","k":1})", "Zt7Qx2Lm9Kp4/Wd8Rv3Ny6=",
                     R"({"uid":7,"token":"***/***=","k":1})"},
        SpellingCase{R"(<login user="7" auth="$"/>)", "Zt7Qx2Lm9Kp4/Wd8Rv3Ny6=",
                     R"(<login user="7" auth="***/***="/>)"},
        SpellingCase{"the ticket is $, keep it", "Zt7Qx2Lm9Kp4/Wd8Rv3Ny6=", "the ticket is ***/***=, keep it"},
        SpellingCase{"?next=%2fx%3fsid%3d$&v=1", "Zt7Qx2Lm9Kp4%2fWd8Rv3Ny6%3d", "?next=%2fx%3fsid%***%***%3d&v=1"},
        SpellingCase{R"({"token":"$"})", R"(Zt7Qx2Lm9Kp4\/Wd8Rv3Ny6=)", R"({"token":"***\/***="})"},
        // A piece inside a longer run: the whole run goes.
        SpellingCase{"blob=AAAA$BBBB end", "Zt7Qx2Lm9Kp4", "blob=*** end"},
        // Pieces at the very start and end of the text.
        SpellingCase{"$", "Wd8Rv3Ny", "***"},
        // Seven letters and digits of a run are no piece.
        SpellingCase{"x $ y", "Zt7Qx2L", "x Zt7Qx2L y"}));

// A secret without a run of 8 letters and digits keeps the name rules only:
// the words that hold it stay.
TEST(HeldSecretsTest, ASecretWithoutARunOfEightMasksNoWord) {
  CHeldSecrets::ForgetAllForTesting();
  CHeldSecrets::Hold("zel");
  CHeldSecrets::Hold("ab-cd-ef-gh-ij-kl");
  CHeldSecrets::Hold("");
  const std::string text = "zelda uses ab-cd-ef-gh-ij-kl as the zel account; ftp://zel:pw@h/logs";
  EXPECT_EQ(MaskSecrets(text), "zelda uses ab-cd-ef-gh-ij-kl as the zel account; ftp://***@h/logs");
  CHeldSecrets::ForgetAllForTesting();
}

// Several secrets, sharing pieces and one inside another, all in one text.
TEST(HeldSecretsTest, SeveralSecretsAreMaskedInOnePass) {
  CHeldSecrets::ForgetAllForTesting();
  const std::vector<std::string> secrets = {"a1b2c3d4e5f6a7b8", "c3d4e5f6a7b8XYZW", "e5f6a7b8", "pass-Word9Secret",
                                            "ZEL-uploader-2026"};
  for (const std::string& secret : secrets) CHeldSecrets::Hold(secret);
  CHeldSecrets::Hold(secrets[0]);  // again: nothing changes
  const std::string text =
      "u=a1b2c3d4e5f6a7b8&v=c3d4e5f6a7b8XYZW w=(e5f6a7b8) p=pass%2DWord9Secret user=ZEL-uploader-2026 "
      "x=a1b2c3d y=e5f6a7b";
  const std::string masked = MaskSecrets(text);
  EXPECT_EQ(masked, "u=***&v=*** w=(***) p=pass%*** user=ZEL-***-2026 x=a1b2c3d y=e5f6a7b");
  for (const std::string& secret : secrets) EXPECT_EQ(SurvivingAlnumRun(masked, secret), "") << secret;
  CHeldSecrets::ForgetAllForTesting();
}

// A long text is walked in parts side by side: a piece is found wherever it
// lies, across the parts' borders too.
TEST(HeldSecretsTest, APieceIsFoundAtEveryPlaceOfALongText) {
  CHeldSecrets::ForgetAllForTesting();
  CHeldSecrets::Hold("Lp9Qw2Er7Ty4");
  for (const size_t size : {size_t{255}, size_t{256}, size_t{1001}}) {
    for (size_t at = 0; at + 8 <= size; ++at) {
      std::string text(size, ' ');
      text.replace(at, 8, "Qw2Er7Ty");
      std::string expected(size, ' ');
      expected.replace(at, 8, "***");
      ASSERT_EQ(MaskHeldSecrets(text), expected) << size << " at " << at;
    }
  }
  CHeldSecrets::ForgetAllForTesting();
}

// Holding keeps every piece of every secret, however long the secret and
// however many were held before: a piece of the first and of the last
// secret held is masked in a record.
TEST(HeldSecretsTest, NothingHeldIsForgotten) {
  struct Case {
    const char* name;
    size_t secrets;
    size_t length;
  };
  const Case cases[] = {{"one secret of 1 MB", 1, 1 << 20}, {"10,000 distinct tickets", 10000, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHeldSecrets::ForgetAllForTesting();
    std::mt19937_64 random(11);
    // Letters and digits with a mark now and then, as base64 tickets have;
    // the first and last 8 letters and digits, the pieces looked for.
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/+";
    const auto secret = [&] {
      std::string made(c.length, ' ');
      for (size_t i = 0; i < made.size(); ++i) made[i] = kChars[random() % (i < 8 || i + 8 >= made.size() ? 62 : 64)];
      return made;
    };
    std::string first, last;
    for (size_t i = 0; i < c.secrets; ++i) {
      last = secret();
      if (i == 0) first = last;
      CHeldSecrets::Hold(last);
    }
    test_support::LogCapture records;
    LOG(INFO) << "first " << first.substr(0, 8) << " last " << last.substr(last.size() - 8) << ".";
    const auto written = records.Records();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].message, "first *** last ***.");
  }
  CHeldSecrets::ForgetAllForTesting();
}

// Every record of LOG passes the mask, whoever wrote it: the log files,
// stderr (ERROR records) and the sinks get the masked text.
TEST(HeldSecretsTest, EveryLogRecordIsMasked) {
  CHeldSecrets::ForgetAllForTesting();
  CHeldSecrets::Hold(kTicket);
  test_support::LogCapture records;
  LOG(INFO) << "page said: Bearer " << kTicket;
  LOG(ERROR) << "cookie sid=" << kTicket << " refused";
  const auto written = records.Records();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].message, "page said: Bearer ***/***=");
  EXPECT_EQ(written[0].file, "held_secrets_test.cpp");
  EXPECT_EQ(written[1].message, "cookie sid=***/***= refused");
  EXPECT_EQ(written[1].severity, google::GLOG_ERROR);
  CHeldSecrets::ForgetAllForTesting();
}

// Secrets held on several threads while others write records and mask: a
// thread's record after its own Hold is masked, and so is every record
// written once all Holds returned.
TEST(HeldSecretsTest, HoldingWhileOtherThreadsLogIsSafe) {
  CHeldSecrets::ForgetAllForTesting();
  test_support::LogCapture records;
  constexpr int kHolders = 4;
  const auto secret = [](int i) { return "Thr3ad" + std::to_string(i) + "SecretValue"; };
  std::atomic<bool> go{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t) {
    loggers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < 25; ++round) {
        for (int i = 0; i < kHolders; ++i) {
          LOG(INFO) << "background " << secret(i);
          MaskSecrets("{\"k\":\"" + secret(i) + "\"}");
        }
      }
    });
  }
  std::vector<std::thread> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      CHeldSecrets::Hold(secret(i));
      LOG(INFO) << "own " << secret(i);
    });
  }
  go = true;
  for (std::thread& t : holders) t.join();
  for (int i = 0; i < kHolders; ++i) LOG(INFO) << "after " << secret(i);
  for (std::thread& t : loggers) t.join();

  int checked = 0;
  for (const auto& record : records.Records()) {
    if (record.message.rfind("own ", 0) != 0 && record.message.rfind("after ", 0) != 0) continue;
    ++checked;
    for (int i = 0; i < kHolders; ++i) EXPECT_EQ(SurvivingAlnumRun(record.message, secret(i)), "") << record.message;
  }
  EXPECT_EQ(checked, 2 * kHolders);
  CHeldSecrets::ForgetAllForTesting();
}

// Secrets held one after another on one thread, forcing the table to grow
// again and again, while other threads mask: every secret whose Hold
// returned before a mask began (as the counter tells) is masked, the first
// and the latest alike.
TEST(HeldSecretsTest, MasksWhileHoldingGrowsTheTableHideEverySecretHeldBefore) {
  CHeldSecrets::ForgetAllForTesting();
  constexpr int kSecrets = 3000;
  const auto secret = [](int i) { return "Gr0w" + std::to_string(1000000 + i) + "Tk"; };
  std::atomic<int> held{0};
  std::atomic<bool> stop{false};
  std::atomic<int> leaks{0};
  std::atomic<long> masks{0};
  std::vector<std::thread> maskers;
  for (int t = 0; t < 3; ++t) {
    maskers.emplace_back([&, t] {
      std::mt19937 random(t);
      while (!stop.load()) {
        const int count = held.load(std::memory_order_acquire);
        if (count == 0) {
          std::this_thread::yield();
          continue;
        }
        for (const int i : {0, count - 1, static_cast<int>(random() % count)}) {
          const std::string masked = MaskSecrets("id=" + secret(i) + ", next");
          if (masked != "id=***, next") ++leaks;
        }
        ++masks;
      }
    });
  }
  for (int i = 0; i < kSecrets; ++i) {
    CHeldSecrets::Hold(secret(i));
    held.store(i + 1, std::memory_order_release);
  }
  // Some masks run after the last Hold too; bounded by the maskers' own pace.
  const long seen = masks.load();
  while (masks.load() < seen + 100) std::this_thread::yield();
  stop = true;
  for (std::thread& t : maskers) t.join();
  EXPECT_EQ(leaks.load(), 0);
  for (int i = 0; i < kSecrets; ++i) ASSERT_EQ(MaskSecrets(secret(i)), "***") << i;
  CHeldSecrets::ForgetAllForTesting();
}

// Secrets held from several threads at once, each forcing growth: all are
// masked once every Hold returned.
TEST(HeldSecretsTest, SecretsHeldFromSeveralThreadsAreAllKept) {
  CHeldSecrets::ForgetAllForTesting();
  constexpr int kThreads = 4, kEach = 1500;
  const auto secret = [](int t, int i) { return "P" + std::to_string(t) + "x" + std::to_string(1000000 + i) + "Q"; };
  std::vector<std::thread> holders;
  for (int t = 0; t < kThreads; ++t)
    holders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) CHeldSecrets::Hold(secret(t, i));
    });
  for (std::thread& t : holders) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(MaskSecrets("<" + secret(t, i) + ">"), "<***>") << t << " " << i;
  CHeldSecrets::ForgetAllForTesting();
}

// Edge shapes of a secret: exactly 8 letters and digits, a run that repeats
// one letter, runs split by marks and non-ASCII bytes, and the text's
// neighbours of a match (non-ASCII bytes stay, letters go with the run).
TEST(HeldSecretsTest, EdgeShapesOfASecretAreMasked) {
  struct Case {
    const char* secret;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Ab3dEf7h", "x Ab3dEf7h y", "x *** y"},
      {"Ab3dEf7h", "x ab3dEf7h y", "x ab3dEf7h y"},  // case counts
      {"Ab3dEf7h", "\xc3\xa9" "Ab3dEf7h" "\xc3\xa9", "\xc3\xa9***\xc3\xa9"},
      {"Ab3dEf7h", "\x80xAb3dEf7h\xff", "\x80***\xff"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "[aaaaaaaa]", "[***]"},
      {"short-Zz9Yy8Xx7" "\xc3\xa9" "Ww6Vv5Uu4", "\xc3\xa9" "Ww6Vv5Uu4" "\xc3\xa9", "\xc3\xa9***\xc3\xa9"},
      // Pieces never span a mark or a non-ASCII byte of the secret.
      {"short-Zz9Yy8Xx7" "\xc3\xa9" "Ww6Vv5Uu4", "-Yy8Xx7" "\xc3\xa9" "Ww6Vv5U-", "-Yy8Xx7" "\xc3\xa9" "Ww6Vv5U-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secret);
    CHeldSecrets::ForgetAllForTesting();
    CHeldSecrets::Hold(c.secret);
    EXPECT_EQ(MaskSecrets(c.text), c.expected) << c.text;
  }
  CHeldSecrets::ForgetAllForTesting();
}

}  // namespace
