#include "base/HeldSecrets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr size_t kPiece = 8;  // letters and digits in a row that must not survive
constexpr char kMask[] = "***";
constexpr size_t kFirstSlots = 16;  // the least a table has

struct AlnumTable {
  bool is[256] = {};
  constexpr AlnumTable() {
    for (int c = 0; c < 256; ++c)
      is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
};
constexpr AlnumTable kAlnum;

bool IsAlnum(unsigned char c) { return kAlnum.is[c]; }

// The pieces of the held secrets, each packed in one word (its kPiece bytes,
// the first highest), in an open-addressed table probed linearly. A piece
// has no zero byte, so 0 marks a free slot. Slots only ever go from free to
// a piece: one writer adds in place while any number of readers look up.
class PieceTable {
 public:
  // `slots`: a power of two.
  PieceTable(size_t slots, uint64_t seed)
      : m_slots(static_cast<std::atomic<uint64_t>*>(std::calloc(slots, sizeof(std::atomic<uint64_t>)))),
        m_size(slots),
        m_mask(slots - 1),
        m_seed(seed) {
    if (!m_slots) std::abort();  // as a failed new would end the program
    for (size_t at = 0; at < m_size; ++at) new (&m_slots[at]) std::atomic<uint64_t>;  // stays 0
  }
  ~PieceTable() { std::free(m_slots); }
  PieceTable(const PieceTable&) = delete;
  PieceTable& operator=(const PieceTable&) = delete;

  bool Contains(uint64_t piece) const {
    for (size_t at = Home(piece);; at = (at + 1) & m_mask) {
      const uint64_t slot = m_slots[at].load(std::memory_order_relaxed);
      if (slot == piece) return true;
      if (slot == 0) return false;
    }
  }

  // Writer only, with room for the piece (Fits).
  void Add(uint64_t piece) {
    size_t at = Home(piece);
    for (;; at = (at + 1) & m_mask) {
      const uint64_t slot = m_slots[at].load(std::memory_order_relaxed);
      if (slot == piece) return;
      if (slot == 0) break;
    }
    m_slots[at].store(piece, std::memory_order_relaxed);
    ++m_count;
  }

  // Writer only: whether `more` new pieces fit. Half the slots at most are
  // taken, so probes stay short.
  bool Fits(size_t more) const { return (m_count + more) * 2 <= m_size; }

  // Writer only: an empty table of at least twice `from`'s slots (if any)
  // with room for `more` pieces besides those `from` holds.
  static std::shared_ptr<PieceTable> Grown(const PieceTable* from, size_t more, uint64_t seed) {
    size_t slots = from ? from->m_size * 2 : kFirstSlots;
    const size_t count = from ? from->m_count : 0;
    while ((count + more) * 2 > slots) slots *= 2;
    return std::make_shared<PieceTable>(slots, seed);
  }

  // Writer only: adds the pieces of `from`'s slots [at, at + slots) (up to
  // its end); the number of pieces found there.
  size_t AddFrom(const PieceTable& from, size_t at, size_t slots) {
    size_t found = 0;
    for (const size_t end = std::min(from.m_size, at + slots); at < end; ++at) {
      const uint64_t piece = from.m_slots[at].load(std::memory_order_relaxed);
      if (piece == 0) continue;
      Add(piece);
      ++found;
    }
    return found;
  }

  size_t Slots() const { return m_size; }

  size_t Count() const { return m_count; }

  // Brings the piece's first slot into the cache ahead of an Add.
  void Prefetch(uint64_t piece) const { __builtin_prefetch(&m_slots[Home(piece)]); }

 private:
  size_t Home(uint64_t piece) const {
    uint64_t h = (piece ^ m_seed) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 32)) & m_mask;
  }

  std::atomic<uint64_t>* const m_slots;  // all free at the start
  const size_t m_size;
  const size_t m_mask;
  const uint64_t m_seed;  // per run, so that no text can be made to probe long
  size_t m_count = 0;     // writer only
};

// Each run of letters and digits of the text that holds a piece becomes
// kMask. Every byte is read once, and once more when its run is masked; a
// run is looked up at each of its bytes from the kPiece-th on, up to its
// first match.
// What masks read: the table pieces are added to and, while the pieces of
// the table it took the place of are moved into it, that table too.
struct Tables {
  std::shared_ptr<PieceTable> table;
  std::shared_ptr<const PieceTable> previous;  // null once every piece moved

  bool Contains(uint64_t piece) const { return table->Contains(piece) || (previous && previous->Contains(piece)); }
};

std::string MaskPieces(const Tables& pieces, std::string text) {
  const size_t n = text.size();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  bool masked = false;
  size_t copied = 0;  // text before this is in out
  size_t i = 0;
  while (i < n) {
    if (!IsAlnum(bytes[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    uint64_t window = 0;  // the run's last kPiece bytes
    bool found = false;
    for (; i < n && IsAlnum(bytes[i]); ++i) {
      window = window << 8 | bytes[i];
      if (i + 1 - start >= kPiece && pieces.Contains(window)) {
        found = true;
        break;
      }
    }
    if (!found) continue;
    while (i < n && IsAlnum(bytes[i])) ++i;
    if (!masked) out.reserve(n);
    masked = true;
    out.append(text, copied, start - copied);
    out += kMask;
    copied = i;
  }
  if (!masked) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

// Holding adds the new secret's pieces to the current table in place. When
// they may not fit, an empty table with room for them all (at least twice
// the slots) takes its place, and the pieces of the one before move over a
// few at a time: kMovedPerPiece of its slots for each new piece, in that
// Hold and the next ones, so that no Hold costs more than its own secret
// and the move is done before the next table is needed. Masking, done for
// every log record on any thread, takes the current tables under a short
// lock and walks the text without one; tables left behind live on while a
// mask still reads them.
constexpr size_t kMovedPerPiece = 4;
// Slots any Hold moves at least: small tables move at once, and masks
// read one table again soon.
constexpr size_t kMovedAtLeast = 4096;

struct Registry {
  std::mutex hold_mutex;  // one Hold at a time; the writer's side of `current`
  const uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        reinterpret_cast<uintptr_t>(this);
  size_t moved = 0;    // slots of current->previous moved so far (writer only)
  size_t pending = 0;  // pieces of current->previous not moved yet, at most (writer only)

  std::mutex current_mutex;
  std::shared_ptr<const Tables> current;  // replaced under both mutexes; null while no piece is held
  std::atomic<bool> searching{false};     // current holds a piece
};

// Never destroyed: records are written until the process ends.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

void Publish(Registry& registry, std::shared_ptr<const Tables> tables) {
  const std::lock_guard<std::mutex> lock(registry.current_mutex);
  registry.current.swap(tables);
  // The old tables go with `tables` once the lock is let go, unless a mask
  // still reads them.
}

// Under hold_mutex: moves up to `slots` slots of the previous table; once
// all are, masks read the current table alone.
void MoveOn(Registry& registry, size_t slots) {
  if (!registry.current || !registry.current->previous) return;
  const Tables& tables = *registry.current;
  slots = std::max(slots, kMovedAtLeast);
  registry.pending -= tables.table->AddFrom(*tables.previous, registry.moved, slots);
  registry.moved = std::min(tables.previous->Slots(), registry.moved + slots);
  if (registry.moved < tables.previous->Slots()) return;
  Publish(registry, std::make_shared<const Tables>(Tables{tables.table, nullptr}));
  registry.moved = registry.pending = 0;
}

// Under hold_mutex: a current table with room for `more` new pieces besides
// those still to move.
PieceTable& Room(Registry& registry, size_t more) {
  if (registry.current && registry.current->table->Fits(registry.pending + more)) return *registry.current->table;
  // The move ends before the table fills (see kMovedPerPiece); this is
  // only for a table that filled with fewer distinct pieces than counted.
  MoveOn(registry, static_cast<size_t>(-1) / 2);
  std::shared_ptr<PieceTable> from = registry.current ? registry.current->table : nullptr;
  std::shared_ptr<PieceTable> grown = PieceTable::Grown(from.get(), more, registry.seed);
  registry.moved = 0;
  registry.pending = from ? from->Count() : 0;
  Publish(registry, std::make_shared<const Tables>(Tables{grown, from}));
  return *grown;
}

// The pieces of a secret: the last kPiece bytes at each letter or digit that
// ends a run of kPiece or more, in order.
template <typename Each>
void ForEachPiece(const std::string& secret, Each each) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(secret.data());
  size_t run = 0;
  uint64_t window = 0;
  for (size_t i = 0; i < secret.size(); ++i) {
    if (!IsAlnum(bytes[i])) {
      run = 0;
      continue;
    }
    window = window << 8 | bytes[i];
    if (++run >= kPiece) each(window);
  }
}

}  // namespace

void CHeldSecrets::Hold(const std::string& secret) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.hold_mutex);
  size_t count = 0;
  ForEachPiece(secret, [&](uint64_t) { ++count; });
  if (count == 0) return;
  MoveOn(registry, kMovedPerPiece * count);
  PieceTable& pieces = Room(registry, count);
  // Pieces land in random slots: a batch's slots are fetched side by side.
  static constexpr size_t kBatch = 16;
  uint64_t batch[kBatch];
  size_t batched = 0;
  const auto add_batch = [&] {
    for (size_t k = 0; k < batched; ++k) pieces.Prefetch(batch[k]);
    for (size_t k = 0; k < batched; ++k) pieces.Add(batch[k]);
    batched = 0;
  };
  ForEachPiece(secret, [&](uint64_t piece) {
    batch[batched++] = piece;
    if (batched == kBatch) add_batch();
  });
  add_batch();
  MoveOn(registry, kMovedPerPiece * count);
  registry.searching.store(true, std::memory_order_release);
}

std::string CHeldSecrets::Mask(std::string text) {
  Registry& registry = TheRegistry();
  if (!registry.searching.load(std::memory_order_acquire) || text.size() < kPiece) return text;
  std::shared_ptr<const Tables> pieces;
  {
    const std::lock_guard<std::mutex> lock(registry.current_mutex);
    pieces = registry.current;
  }
  return pieces ? MaskPieces(*pieces, std::move(text)) : text;
}

void CHeldSecrets::ForgetAllForTesting() {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.hold_mutex);
  registry.searching.store(false, std::memory_order_release);
  registry.moved = registry.pending = 0;
  Publish(registry, nullptr);
}

std::string MaskHeldSecrets(std::string text) { return CHeldSecrets::Mask(std::move(text)); }
