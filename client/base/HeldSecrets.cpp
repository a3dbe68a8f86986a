#include "base/HeldSecrets.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr size_t kPiece = 8;  // letters and digits in a row that must not survive
constexpr char kMask[] = "***";

bool IsAlnum(unsigned char c) {
  return static_cast<unsigned>((c | 0x20) - 'a') < 26 || static_cast<unsigned>(c - '0') < 10;
}

// The pieces of kPiece letters and digits of a secret: every window of each
// of its runs of letters and digits.
void AddPieces(const std::string& secret, std::set<std::string>& pieces) {
  size_t run = 0;
  for (size_t i = 0; i <= secret.size(); ++i) {
    if (i < secret.size() && IsAlnum(static_cast<unsigned char>(secret[i]))) {
      ++run;
      continue;
    }
    for (size_t start = i - run; run >= kPiece && start + kPiece <= i; ++start)
      pieces.insert(secret.substr(start, kPiece));
    run = 0;
  }
}

// An Aho-Corasick automaton of pieces that are all kPiece long, as a full
// transition table: one step per byte of text. Bytes are read through their
// class (one per character that occurs in a piece, 0 for every other byte);
// a table entry is the target row's first index times two, plus 1 when the
// target ends a piece (a state at depth kPiece: all pieces have that length,
// so no shorter state ends one). Immutable once built, so any number of
// threads may use it.
class Automaton {
 public:
  explicit Automaton(const std::set<std::string>& pieces) {
    for (const std::string& piece : pieces)
      for (char c : piece) {
        uint8_t& cls = m_class[static_cast<unsigned char>(c)];
        if (cls == 0) cls = static_cast<uint8_t>(++m_classes);
      }
    ++m_classes;  // class 0
    // The trie; -1 for no child.
    std::vector<int32_t> next;
    std::vector<uint8_t> depth;
    const auto add_state = [&](uint8_t d) {
      next.insert(next.end(), m_classes, -1);
      depth.push_back(d);
      return static_cast<int32_t>(depth.size() - 1);
    };
    add_state(0);
    for (const std::string& piece : pieces) {
      int32_t state = 0;
      for (char c : piece) {
        int32_t& child = next[state * m_classes + m_class[static_cast<unsigned char>(c)]];
        if (child < 0) {
          const int32_t created = add_state(static_cast<uint8_t>(depth[state] + 1));
          next[state * m_classes + m_class[static_cast<unsigned char>(c)]] = created;  // `child` moved with the vector
          state = created;
        } else {
          state = child;
        }
      }
    }
    // Breadth first: a missing step goes where the longest proper suffix
    // that is a trie state would go.
    std::vector<int32_t> fail(depth.size(), 0);
    std::deque<int32_t> queue;
    for (size_t c = 0; c < m_classes; ++c) {
      int32_t& child = next[c];
      if (child < 0) {
        child = 0;
      } else {
        fail[child] = 0;
        queue.push_back(child);
      }
    }
    while (!queue.empty()) {
      const int32_t state = queue.front();
      queue.pop_front();
      for (size_t c = 0; c < m_classes; ++c) {
        int32_t& child = next[state * m_classes + c];
        const int32_t fallback = next[fail[state] * m_classes + c];
        if (child < 0) {
          child = fallback;
        } else {
          fail[child] = fallback;
          queue.push_back(child);
        }
      }
    }
    m_table.resize(next.size());
    for (size_t i = 0; i < next.size(); ++i) {
      const uint32_t target = static_cast<uint32_t>(next[i]);
      m_table[i] = ((target * static_cast<uint32_t>(m_classes)) << 1) | (depth[target] == kPiece ? 1u : 0u);
    }
  }

  // Each run of letters and digits of the text that holds a piece becomes
  // kMask. Every byte is stepped once (and kPiece - 1 bytes at each stream's
  // start twice) and read at most twice more (the run around the first
  // match in it).
  std::string Mask(std::string text) const {
    const std::vector<size_t> ends = MatchEnds(text);
    if (ends.empty()) return text;
    const size_t n = text.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(n);
    size_t copied = 0;  // text before this is in out
    for (const size_t last : ends) {
      if (last < copied) continue;  // inside the run masked last
      // The piece starts at last + 1 - kPiece, after the last masked run
      // (which ends before a byte that is no letter or digit).
      size_t begin = last + 1 - kPiece;
      while (begin > copied && IsAlnum(bytes[begin - 1])) --begin;
      size_t end = last + 1;
      while (end < n && IsAlnum(bytes[end])) ++end;
      out.append(text, copied, begin - copied);
      out += kMask;
      copied = end;
    }
    out.append(text, copied, std::string::npos);
    return out;
  }

 private:
  // The last index of every piece in the text, in order. A step's table
  // read waits for the step before, so the text is cut into kStreams parts
  // walked side by side, each starting kPiece - 1 bytes early (from the
  // root, so it finds every piece that ends in its part).
  std::vector<size_t> MatchEnds(const std::string& text) const {
    static constexpr size_t kStreams = 4;
    const size_t n = text.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t* table = m_table.data();
    const uint8_t* cls = m_class;
    std::vector<size_t> ends;
    if (n < 64 * kStreams) {
      uint32_t entry = 0;
      for (size_t i = 0; i < n; ++i) {
        entry = table[(entry >> 1) + cls[bytes[i]]];
        if (entry & 1) ends.push_back(i);
      }
      return ends;
    }
    // Stream k finds the pieces that end in [first[k], first[k + 1]); each
    // walks at least `part` bytes, side by side, then the rest alone.
    const size_t part = (n + kStreams - 1) / kStreams;
    size_t first[kStreams + 1], from[kStreams];
    for (size_t k = 0; k < kStreams; ++k) {
      first[k] = k * part;
      from[k] = k == 0 ? 0 : first[k] - (kPiece - 1);
    }
    first[kStreams] = n;
    std::vector<size_t> found[kStreams];
    const auto note = [&](size_t k, size_t i) {
      if (i >= first[k]) found[k].push_back(i);
    };
    const unsigned char* b0 = bytes + from[0];
    const unsigned char* b1 = bytes + from[1];
    const unsigned char* b2 = bytes + from[2];
    const unsigned char* b3 = bytes + from[3];
    uint32_t e0 = 0, e1 = 0, e2 = 0, e3 = 0;
    for (size_t i = 0; i < part; ++i) {
      e0 = table[(e0 >> 1) + cls[b0[i]]];
      e1 = table[(e1 >> 1) + cls[b1[i]]];
      e2 = table[(e2 >> 1) + cls[b2[i]]];
      e3 = table[(e3 >> 1) + cls[b3[i]]];
      if (((e0 | e1 | e2 | e3) & 1) != 0) {
        if (e0 & 1) note(0, from[0] + i);
        if (e1 & 1) note(1, from[1] + i);
        if (e2 & 1) note(2, from[2] + i);
        if (e3 & 1) note(3, from[3] + i);
      }
    }
    const uint32_t entries[kStreams] = {e0, e1, e2, e3};
    for (size_t k = 0; k < kStreams; ++k) {
      uint32_t entry = entries[k];
      for (size_t i = from[k] + part; i < first[k + 1]; ++i) {
        entry = table[(entry >> 1) + cls[bytes[i]]];
        if (entry & 1) note(k, i);
      }
      ends.insert(ends.end(), found[k].begin(), found[k].end());
    }
    return ends;
  }

  uint8_t m_class[256] = {};
  size_t m_classes = 0;
  std::vector<uint32_t> m_table;
};

// Holding is rare (a base info, the start); masking is done for every log
// record, on any thread: it takes the current automaton under a short lock
// and walks the text without one.
struct Registry {
  std::mutex hold_mutex;  // one Hold at a time
  std::set<std::string> secrets;  // under hold_mutex
  std::set<std::string> pieces;   // under hold_mutex

  std::mutex current_mutex;
  std::shared_ptr<const Automaton> current;  // under current_mutex; null while no piece is held
  std::atomic<bool> searching{false};        // current is set
};

// Never destroyed: records are written until the process ends.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void CHeldSecrets::Hold(const std::string& secret) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.hold_mutex);
  if (!registry.secrets.insert(secret).second) return;
  const size_t before = registry.pieces.size();
  AddPieces(secret, registry.pieces);
  if (registry.pieces.size() == before) return;  // short, or nothing new
  auto automaton = std::make_shared<const Automaton>(registry.pieces);
  {
    const std::lock_guard<std::mutex> lock(registry.current_mutex);
    registry.current = std::move(automaton);
  }
  registry.searching.store(true, std::memory_order_release);
}

std::string CHeldSecrets::Mask(std::string text) {
  Registry& registry = TheRegistry();
  if (!registry.searching.load(std::memory_order_acquire) || text.size() < kPiece) return text;
  std::shared_ptr<const Automaton> automaton;
  {
    const std::lock_guard<std::mutex> lock(registry.current_mutex);
    automaton = registry.current;
  }
  return automaton ? automaton->Mask(std::move(text)) : text;
}

void CHeldSecrets::ForgetAllForTesting() {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.hold_mutex);
  registry.secrets.clear();
  registry.pieces.clear();
  registry.searching.store(false, std::memory_order_release);
  const std::lock_guard<std::mutex> lock(registry.current_mutex);
  registry.current.reset();
}

std::string MaskHeldSecrets(std::string text) { return CHeldSecrets::Mask(std::move(text)); }
