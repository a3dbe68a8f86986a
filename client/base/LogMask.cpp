#include "base/LogMask.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/HeldSecrets.h"

namespace {

constexpr char kMask[] = "***";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }
// What a percent-encoded text holds as it stands: what encoders leave
// unencoded ("+" for a space), and "%".
bool InEncodedText(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || (c != 0 && std::strchr("-_.~%+!*()'", c) != nullptr);
}
// The first characters of everything Masker::Step looks for: escapes and
// quotes, "ticket" in any case, "ZEL_TICKET_" and "://".
bool MayBeginSecret(char c) {
  return c == '\\' || IsQuote(c) || c == 't' || c == 'T' || c == 'Z' || c == ':';
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(const std::string& in, size_t pos, const char* word) {
  return pos < in.size() && in[pos] == word[0] && in.compare(pos, std::strlen(word), word) == 0;
}

// A text escaped n times as a JSON or script string puts 2^n - 1 backslashes
// before each of its own quotes.
bool IsEscapeRun(size_t run) { return (run & (run + 1)) == 0; }

// The backslashes before a quote written as a \u or \x escape: the escape's
// own, 2^k at depth k, times 2r + 1 for a quote that had r (an escape run)
// before the writer wrote it so.
bool IsQuoteEscapeRun(size_t backslashes) {
  return backslashes > 0 && IsEscapeRun(backslashes >> __builtin_ctzll(backslashes));
}

// Whether a \u or \x quote escape with `backslashes` before it closes a
// quoted text opened by one with `run`: at the escape's depth it leaves, as
// QuotedEnd counts them, as many as the opening one (pairs before it stand
// for backslashes of the text).
bool ClosesEscapedQuote(size_t backslashes, size_t run) {
  const size_t own = run & (~run + 1);
  const size_t quoted = (run / own - 1) / 2;
  if (backslashes % own != 0 || (backslashes / own) % 2 == 0) return false;
  return ((backslashes / own - 1) / 2) % (2 * (quoted + 1)) == quoted;
}

// Walks a text once from left to right. JSON string tokens are read whole
// (escapes included); the masks of query values, account texts and user
// information that start inside a string token end at that token's end, and
// a "ticket" member's value is always taken as one token. Inside string
// tokens (and in free text) names and values quoted with escaped quotes are
// read at the depth of escaping that their backslashes show. A mask that
// holds another ticket name goes on through that ticket's value too. The
// scans that look ahead keep what they found (see Found) and charge what
// they read to a budget linear in the text (see Charge), so that the time
// stays linear in the text whatever it holds.
class Masker {
 public:
  explicit Masker(const std::string& in)
      : in_(in), n_(in.size()), budget_(kScanBudgetPerChar * in.size() + kScanBudgetBase) {}

  std::string Run() {
    out_.reserve(n_ + n_ / 2 + 16);  // masks add a few characters at most
    size_t pos = 0;
    while (pos < n_) {
      if (in_[pos] == '"') {
        pos = StringOrMember(pos);
      } else {
        pos = Step(pos, n_, false);
      }
    }
    return out_;
  }

 private:
  // The index of the quote that ends the string whose content starts at
  // begin, or the end of the text.
  size_t StringEnd(size_t begin) const {
    // The first quote after an even run of backslashes (escapes pair up
    // from begin on).
    for (size_t from = begin; from < n_;) {
      const void* found = std::memchr(in_.data() + from, '"', n_ - from);
      if (!found) break;
      const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - in_.data());
      size_t run = 0;
      while (quote - run > begin && in_[quote - run - 1] == '\\') ++run;
      if (run % 2 == 0) return quote;
      from = quote + 1;
    }
    return n_;
  }

  // The string token at quote reads as "ticket" once its escapes are
  // decoded, as a JSON reader takes a member name; the index after it.
  bool TicketName(size_t quote, size_t* after) const {
    static constexpr char kName[] = "ticket";
    if (quote >= n_ || in_[quote] != '"') return false;
    size_t i = quote + 1;
    for (const char* want = kName; *want; ++want) {
      if (i >= n_) return false;
      char c = in_[i];
      if (c == '\\') {
        // Only a \u escape of an ASCII letter can spell one.
        if (i + 5 >= n_ || in_[i + 1] != 'u' || in_[i + 2] != '0' || in_[i + 3] != '0') return false;
        const int high = HexDigit(in_[i + 4]), low = HexDigit(in_[i + 5]);
        if (high < 0 || low < 0) return false;
        c = static_cast<char>(high * 16 + low);
        i += 6;
      } else {
        ++i;
      }
      if (Lower(c) != *want) return false;
    }
    if (i >= n_ || in_[i] != '"') return false;
    *after = i + 1;
    return true;
  }

  // A quote that begins "ticket" followed by a colon: the value's first index.
  bool TicketMember(size_t quote, size_t* value) const {
    size_t i;
    if (!TicketName(quote, &i)) return false;
    while (i < n_ && IsSpace(in_[i])) ++i;
    if (i >= n_ || in_[i] != ':') return false;
    ++i;
    while (i < n_ && IsSpace(in_[i])) ++i;
    *value = i;
    return true;
  }

  // Backslashes from pos on. A run longer than kLongRun has the end of
  // every run of the text measured once (kept in the slots of marks_), so
  // that no run is read again and again whatever asks about it in turn.
  size_t RunAt(size_t pos, size_t limit) const {
    if (pos >= limit || in_[pos] != '\\') return 0;
    if (run_ends_kept_) return std::min<size_t>(marks_[pos], limit) - pos;
    if (pos < run_from_ || pos >= run_end_) {
      size_t i = pos;
      while (i < n_ && in_[i] == '\\' && i - pos <= kLongRun) ++i;
      if (i < n_ && in_[i] == '\\' && Marks()) {
        for (size_t k = n_; k-- > 0;)
          if (in_[k] == '\\') marks_[k] = static_cast<uint32_t>(k + 1 < n_ && in_[k + 1] == '\\' ? marks_[k + 1] : k + 1);
        run_ends_kept_ = true;
        return std::min<size_t>(marks_[pos], limit) - pos;
      }
      while (i < n_ && in_[i] == '\\') ++i;
      run_from_ = pos;
      run_end_ = i;
    }
    return std::min(run_end_, limit) - pos;
  }

  // True when a quote follows the escape run at pos; *open is that quote.
  bool QuoteAt(size_t pos, size_t limit, size_t* open) const {
    const size_t run = RunAt(pos, limit);
    if (pos + run >= limit || !IsQuote(in_[pos + run]) || !IsEscapeRun(run)) return false;
    *open = pos + run;
    return true;
  }

  // The closing quote, before limit, of a quoted text whose opening quote, at
  // open, has run backslashes before it; limit when there is none. A quote of
  // the same kind closes when its backslashes leave, at that depth of
  // escaping, as many as the opening one had. Inside a JSON
  // string a single quote's depth is not known: a bare one closes, else the
  // last one whose backslashes all stand for backslashes (which may mask
  // some text after the value too).
  size_t QuotedEnd(size_t open, size_t run, size_t limit, bool in_string) const {
    const char quote = in_[open];
    const size_t period = 2 * (run + 1);
    const bool unknown_depth = in_string && quote == '\'' && run == 0;
    // The quote's backslashes count from open on, and open holds no
    // backslash: where a quote closes does not depend on open, so the
    // closing quote found for an earlier open serves every open before it.
    Found& memo = quoted_ends_[quote == '"'][unknown_depth ? kRunSlots : RunSlot(run)];
    if (open + 1 < memo.from || open + 1 > memo.at || memo.run != run) {
      if (Spent()) return limit;
      // Before the text the memo covers, the scan stops where it begins:
      // the memo's start follows a quote, so the count of backslashes
      // agrees there.
      const bool before = memo.run == run && open + 1 < memo.from && memo.from <= n_;
      const size_t stop = before ? memo.from : n_;
      size_t backslashes = 0;
      size_t i = open + 1;
      for (; i < stop; ++i) {
        const char c = in_[i];
        if (c == quote && backslashes % period == run && (!unknown_depth || backslashes == 0)) break;
        backslashes = c == '\\' ? backslashes + 1 : 0;
      }
      Charge(i - open);
      memo = {open + 1, i == stop && before ? memo.at : i, run};
    }
    if (memo.at < limit || !unknown_depth) return std::min(memo.at, limit);
    if (Spent()) return limit;
    // The last quote before limit whose backslashes all stand for backslashes.
    for (size_t i = limit; i > open + 1; --i) {
      if (in_[i - 1] != quote) continue;
      size_t backslashes = 0;
      while (i - 1 - backslashes > open + 1 && in_[i - 2 - backslashes] == '\\') ++backslashes;
      if (backslashes % 4 == 0) {
        Charge(limit - i);
        return i - 1;
      }
    }
    Charge(limit - open);
    return limit;
  }

  // The index after the bracket that closes the one at begin, quoted texts
  // inside skipped; limit when it does not close.
  size_t BracketEnd(size_t begin, size_t limit, bool in_string) const {
    // A bracket that an earlier walk (inside or outside strings alike)
    // passed closes where that walk saw it close: the walk from it is the
    // same, up to that close. Where a single quote of unknown depth inside
    // it ended as limit said (QuotedEnd), only for the same limit.
    const bool keep = n_ < kKeptBracketsBelow && Marks();
    if (keep) {
      const uint32_t kept = marks_[begin];
      const size_t end = kept & kBracketEnd;
      const uint32_t holds = kept >> kBracketEndBits & 3;
      if (holds != kNotKept && ((kept & kBracketInString) != 0) == in_string &&
          (holds == kAnyLimit ? end <= limit : holds == kOpenToLimit ? end == limit : marks_[end - 1] == limit + 1))
        return end;
    }
    if (Spent()) return limit;
    // The brackets still open, innermost first: each one's slot links to
    // the one around it (index + 1, 0 for none) until the walk keeps its
    // end there. Without slots only their count.
    size_t open = kAnyRun;
    size_t depth = 0;
    // The last single quote whose depth is not known and that found no
    // bare quote to close it.
    size_t guessed = kAnyRun;
    size_t backslashes = 0;
    for (size_t i = begin; i < limit; ++i) {
      const char c = in_[i];
      if (IsQuote(c) && IsEscapeRun(backslashes)) {
        const size_t quote = i;
        i = QuotedEnd(i, backslashes, limit, in_string);
        if (i >= limit) break;
        if (in_string && c == '\'' && backslashes == 0 && in_[i - 1] == '\\' && i - 1 > quote) guessed = quote;
      } else if (c == '{' || c == '[') {
        if (keep) marks_[i] = static_cast<uint32_t>(open == kAnyRun ? 0 : open + 1);
        open = i;
        ++depth;
      } else if ((c == '}' || c == ']') && depth > 0) {
        --depth;
        if (keep) {
          const size_t opening = open;
          const uint32_t around = marks_[opening];
          open = around ? around - 1 : kAnyRun;
          const bool limited = guessed != kAnyRun && guessed > opening;
          marks_[opening] = limited ? KeepForLimit(i, limit, in_string) : Kept(i + 1, kAnyLimit, in_string);
        }
        if (depth == 0) {
          Charge(i + 1 - begin);
          return i + 1;
        }
      }
      backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    // The brackets still open are open up to limit from where they stand
    // too: the walk from each of them is this walk's rest.
    while (keep && open != kAnyRun) {
      const uint32_t around = marks_[open];
      marks_[open] = Kept(limit, kOpenToLimit, in_string);
      open = around ? around - 1 : kAnyRun;
    }
    Charge(limit - begin);
    return limit;
  }

  // How an opening bracket's slot holds its end (see BracketEnd): for every
  // limit it fits in, for the limit kept in the slot of its closing
  // bracket, or as the limit it stayed open up to. The end takes the low
  // kBracketEndBits bits, how it holds the next two, and the top bit tells
  // whether the walk was inside a string.
  enum BracketHolds : uint32_t { kNotKept = 0, kAnyLimit = 1, kSameLimit = 2, kOpenToLimit = 3 };
  static constexpr uint32_t kBracketEndBits = 29;
  static constexpr uint32_t kBracketEnd = (uint32_t{1} << kBracketEndBits) - 1;
  static constexpr uint32_t kBracketInString = uint32_t{1} << 31;
  static constexpr size_t kKeptBracketsBelow = kBracketEnd;  // longer texts keep no bracket ends
  static uint32_t Kept(size_t end, BracketHolds holds, bool in_string) {
    return static_cast<uint32_t>(end) | holds << kBracketEndBits | (in_string ? kBracketInString : 0);
  }

  // The slot of a bracket that closes at close only for limit: the limit
  // goes in close's slot. Another bracket closing there for another limit
  // keeps it, and this one keeps nothing.
  uint32_t KeepForLimit(size_t close, size_t limit, bool in_string) const {
    const uint32_t wanted = static_cast<uint32_t>(limit + 1);
    if (marks_[close] != 0 && marks_[close] != wanted) return 0;
    marks_[close] = wanted;
    return Kept(close + 1, kSameLimit, in_string);
  }

  // The slots of marks_, made on first use; false for a text too long for
  // 32-bit indexes.
  bool Marks() const {
    if (marks_.empty() && n_ > 0 && n_ < UINT32_MAX) marks_.assign(n_, 0);
    return !marks_.empty();
  }

  static constexpr size_t kAnyRun = static_cast<size_t>(-1);

  // Where a value stands: after a quoted name in JSON or script object text,
  // after a bare name in script object text, or after a name in free text.
  enum class ValueKind { kMember, kBareMember, kFreeText };

  // Masks the value that starts at begin and returns the index after it. In
  // free text the value is the rest of the line, whatever it starts with. A
  // member's quoted value keeps its quotes and never goes past the JSON
  // string it began in; after a name in double quotes, a value in double
  // quotes is escaped as deep as the name. A bracketed value goes whole. Other
  // values end at a delimiter of JSON text, or, after a bare name, with the
  // line.
  size_t MaskValue(size_t begin, size_t limit, bool in_string, ValueKind kind, size_t name_run = kAnyRun) {
    size_t open;
    size_t escaped_run = 0, content = 0;
    char escaped_quote;
    if (kind != ValueKind::kFreeText && EscapedQuoteAt(begin, limit, &escaped_run, &content, &escaped_quote)) {
      // Quoted with escapes: up to the same escape of the same quote, which stays.
      out_.append(in_, begin, content - begin);
      out_ += kMask;
      const size_t close = EscapedQuoteEnd(content, limit, escaped_quote, escaped_run);
      if (close >= limit) return limit;
      return std::max(close, WithInnerTickets(content, close, limit, in_string));
    }
    if (kind != ValueKind::kFreeText && QuoteAt(begin, limit, &open) &&
        (in_[open] != '"' || name_run == kAnyRun || open - begin == name_run)) {
      const size_t run = open - begin;
      out_.append(in_, begin, run + 1);
      out_ += kMask;
      const size_t close = QuotedEnd(open, run, limit, in_string);
      if (close >= limit) return limit;
      const size_t end = WithInnerTickets(open + 1, close, limit, in_string);
      if (end > close) return end;
      // A closing quote that begins a quoted ticket name is left to it.
      size_t next_value, next_run;
      if (QuotedTicketMember(close - run, limit, &next_value, &next_run)) return close - run;
      out_.append(in_, close - run, run + 1);
      return close + 1;
    }
    out_ += kMask;
    if (kind != ValueKind::kFreeText && begin < limit && (in_[begin] == '{' || in_[begin] == '['))
      return WithInnerTickets(begin, BracketEnd(begin, limit, in_string), limit, in_string);
    const size_t end = kind != ValueKind::kMember
                           ? NextWhere(&line_ends_, begin, limit, [](char c) { return c == '\n' || c == '\r'; })
                           : NextWhere(&member_ends_, begin, limit, [](char c) {
                               return c == ',' || c == '}' || c == ']' || IsQuote(c) || c == '\\' || IsSpace(c);
                             });
    return WithInnerTickets(begin, end, limit, in_string);
  }

  // Where the escaped string around a member whose name has run backslashes
  // before its quotes ends: at the first double quote with fewer before it
  // (at that run's first backslash); limit when there is none.
  size_t EscapedStringEnd(size_t from, size_t limit, size_t run) const {
    if (run == kAnyRun || run == 0) return limit;
    // Backslashes count from `from` on: the quote found from an earlier
    // index serves every later one up to it that follows no backslash.
    Found& memo = string_ends_[RunSlot(run)];
    if (from < memo.from || from > memo.at || memo.run != run || (from > 0 && in_[from - 1] == '\\')) {
      if (Spent()) return limit;
      size_t backslashes = 0;
      size_t i = from;
      for (; i < n_; ++i) {
        if (in_[i] == '"' && backslashes < run) break;
        backslashes = in_[i] == '\\' ? backslashes + 1 : 0;
      }
      Charge(i - from);
      memo = {from, i, run};
    }
    if (memo.at >= limit) return limit;
    // Fewer than run backslashes stand before the quote.
    return memo.at - std::min(memo.at - from, RunBefore(memo.at, run));
  }

  // The end of a mask over [from, end): when ticket names lie inside, the
  // text around was not read as it stands, and the mask goes on at least
  // through the values of those tickets, and of the tickets inside those.
  size_t WithInnerTickets(size_t from, size_t end, size_t limit, bool in_string) {
    if (expanding_) return end;  // the outer call goes on through the whole range
    expanding_ = true;
    size_t result = end;
    // Inside a run of backslashes every index after the run's second reads
    // the same word as the one before it (the escape it begins ends where
    // the run ends): it is looked at again only when the result has grown.
    size_t word_result = kAnyRun;
    for (size_t i = from; i < result && i < limit; ++i) {
      if (result >= limit) break;  // no value ends past limit
      size_t value, name_run = kAnyRun;
      ValueKind kind = ValueKind::kMember;
      if (!QuotedTicketMember(i, limit, &value, &name_run)) {
        const bool in_run = i >= from + 2 && in_[i] == '\\' && in_[i - 1] == '\\';
        if (in_run && in_[i - 2] == '\\' && word_result == result) continue;
        word_result = in_run ? result : kAnyRun;
        const size_t name_end = TicketWord(i, limit);
        if (!name_end) continue;
        if (const size_t encoded_end = EncodedValueAfter(i, name_end, limit, in_string)) {
          result = std::max(result, encoded_end);
          continue;
        }
        if (!Separator(name_end, limit, false, &value)) continue;
        kind = AfterObjectStart(i) ? ValueKind::kBareMember : ValueKind::kFreeText;
      }
      if (value > result) continue;
      const size_t mark = out_.size();
      const size_t inner_end = MaskValue(value, EscapedStringEnd(value, limit, name_run), in_string, kind, name_run);
      out_.resize(mark);  // one mask for all of it
      if (inner_end > result) result = inner_end;
    }
    expanding_ = false;
    return result;
  }

  // The name at pos follows "{" or "," (spaces and line ends between): a
  // member of script object text.
  bool AfterObjectStart(size_t pos) const {
    size_t i = pos;
    while (i > 0 && IsSpace(in_[i - 1])) --i;
    return i > 0 && (in_[i - 1] == '{' || in_[i - 1] == ',');
  }

  // Spaces, ":" or "=", spaces after a name at pos; *value is the index after them.
  bool Separator(size_t pos, size_t limit, bool colon_only, size_t* value) const {
    size_t i = pos;
    while (i < limit && (in_[i] == ' ' || in_[i] == '\t')) ++i;
    if (i >= limit) return false;
    size_t after = i + 1;
    const int c = in_[i] == '\\' ? EscapedChar(i, limit, &after) : in_[i];
    if (c != ':' && (colon_only || c != '=')) return false;
    i = after;
    while (i < limit && (in_[i] == ' ' || in_[i] == '\t')) ++i;
    *value = i;
    return true;
  }

  // A name "ticket" at pos between single quotes, or between double quotes
  // escaped to any depth, followed by a colon; *value is the value's index
  // and *name_run the backslashes before the name's double quotes (any for
  // single quotes).
  bool QuotedTicketMember(size_t pos, size_t limit, size_t* value, size_t* name_run) const {
    size_t open;
    if (!QuoteAt(pos, limit, &open)) {
      // Quotes written as \u or \x escapes, the same before and after the name.
      size_t run = 0, name = 0, close_run = 0, after = 0;
      char quote, close_quote;
      if (!EscapedQuoteAt(pos, limit, &run, &name, &quote)) return false;
      const size_t name_end = NameEnd(name, limit);
      if (!name_end || !EscapedQuoteAt(name_end, limit, &close_run, &after, &close_quote) || close_run != run ||
          close_quote != quote)
        return false;
      *name_run = kAnyRun;
      return Separator(after, limit, true, value);
    }
    const size_t run = open - pos;
    *name_run = in_[open] == '"' ? run : kAnyRun;
    const size_t name = open + 1;
    const size_t name_end = NameEnd(name, limit);
    if (!name_end) return false;
    const size_t close = name_end + run;
    if (close >= limit || RunAt(name_end, limit) != run || in_[close] != in_[open]) return false;
    return Separator(close + 1, limit, true, value);
  }

  // A quote written as a \u or \x escape at pos ("\u0027", "\\x22"): the
  // backslashes before "u" or "x" (the escape's own, one per depth of
  // escaping: 1, 2, 4, ..., times the escape run of a quote that was
  // escaped before the writer wrote it as \u: "\\\u0022" is \" written by
  // an HTML-safe writer), the index after it and the quote.
  bool EscapedQuoteAt(size_t pos, size_t limit, size_t* run, size_t* after, char* quote) const {
    if (pos >= limit || in_[pos] != '\\' || (pos > 0 && in_[pos - 1] == '\\')) return false;
    const int c = EscapedChar(pos, limit, after);
    const size_t backslashes = RunAt(pos, limit);
    if ((c != '"' && c != '\'') || !IsQuoteEscapeRun(backslashes)) return false;
    *run = backslashes;
    *quote = static_cast<char>(c);
    return true;
  }

  // The first escape of quote with run backslashes from `from` on (see
  // EscapedQuoteAt), at most limit. Pairs of run backslashes before it
  // stand for backslashes of the text, and an odd number of those escapes
  // the quote. The answer does not depend on `from` while `from` is in no
  // backslash run's middle: kept per quote and run.
  size_t EscapedQuoteEnd(size_t from, size_t limit, char quote, size_t run) const {
    Found& memo = escaped_quote_ends_[quote == '"'][(__builtin_ctzll(run) * 7 + __builtin_popcountll(run)) % kRunSlots];
    if (from < memo.from || from > memo.at || memo.run != run) {
      if (Spent()) return limit;
      size_t i = from;
      while (i < n_) {
        const void* found = std::memchr(in_.data() + i, '\\', n_ - i);
        if (!found) {
          i = n_;
          break;
        }
        i = static_cast<size_t>(static_cast<const char*>(found) - in_.data());
        const size_t backslashes = RunAt(i, n_);
        size_t after = 0;
        i += backslashes;
        if (ClosesEscapedQuote(backslashes, run) && EscapedChar(i - backslashes, n_, &after) == quote) {
          i -= run;  // the escape's own backslashes
          break;
        }
      }
      Charge(i - from);
      memo = {from, i, run};
    }
    return std::min(memo.at, limit);
  }

  // The index after "ticket" at pos, in any letter case, each letter as it
  // stands or as a \u or \x escape; 0 when there is none.
  size_t NameEnd(size_t pos, size_t limit) const {
    static constexpr char kName[] = "ticket";
    size_t i = pos;
    for (const char* want = kName; *want; ++want) {
      if (i >= limit) return 0;
      size_t next = i + 1;
      const int c = in_[i] == '\\' ? EscapedChar(i, limit, &next) : static_cast<unsigned char>(in_[i]);
      if (c < 0 || c >= 0x80 || Lower(static_cast<char>(c)) != *want) return 0;
      i = next;
    }
    return i;
  }

  // "ticket" as a word of its own at pos (see NameEnd): no letter, digit,
  // "_" or "-" next to it; the index after it, 0 when there is none. An
  // escape next to it counts as the character it stands for: before it the
  // letter of \n and the like, a \u or \x escape ("\u0026ticket=") and a
  // percent escape, encoded once or more ("%26ticket%3D", "%2526ticket").
  size_t TicketWord(size_t pos, size_t limit) const {
    const size_t end = NameEnd(pos, limit);
    if (!end) return 0;
    if (end < limit) {
      size_t after = 0;
      const int next = in_[end] == '\\' ? EscapedChar(end, limit, &after) : static_cast<unsigned char>(in_[end]);
      if (next >= 0 && next < 0x80 && IsNameChar(static_cast<char>(next))) return 0;
    }
    return TicketWordStart(pos) ? end : 0;
  }

  // Nothing before pos that continues a word: see TicketWord.
  bool TicketWordStart(size_t pos) const {
    if (pos == 0 || !IsNameChar(in_[pos - 1])) return true;
    const char before = in_[pos - 1];
    if (pos >= 2 && in_[pos - 2] == '\\' &&
        (before == 'n' || before == 'r' || before == 't' || before == 'b' || before == 'f'))
      return true;
    int escaped = -1;
    // A \u escape, its backslash as it stands or percent-encoded ("%5Cu0022").
    size_t start, times;
    if (pos >= 6 && in_[pos - 5] == 'u' && (in_[pos - 6] == '\\' || EncodedBefore(pos - 5, 0x5C, &start, &times))) {
      const int h[4] = {HexDigit(in_[pos - 4]), HexDigit(in_[pos - 3]), HexDigit(in_[pos - 2]), HexDigit(in_[pos - 1])};
      if (h[0] >= 0 && h[1] >= 0 && h[2] >= 0 && h[3] >= 0) escaped = ((h[0] * 16 + h[1]) * 16 + h[2]) * 16 + h[3];
    }
    if (escaped < 0 && pos >= 4 && in_[pos - 4] == '\\' && in_[pos - 3] == 'x') {
      const int high = HexDigit(in_[pos - 2]), low = HexDigit(in_[pos - 1]);
      if (high >= 0 && low >= 0) escaped = high * 16 + low;
    }
    size_t digits = pos - 2;  // the two hex digits of a percent escape
    if (escaped < 0 && pos >= 3 && HexDigit(in_[digits]) >= 0 && HexDigit(in_[digits + 1]) >= 0) {
      size_t i = digits;
      while (i >= 3 && in_[i - 1] != '%' && in_[i - 2] == '2' && in_[i - 1] == '5') i -= 2;
      if (in_[i - 1] == '%') escaped = HexDigit(in_[digits]) * 16 + HexDigit(in_[digits + 1]);
    }
    return escaped >= 0x80 || (escaped >= 0 && !IsNameChar(static_cast<char>(escaped)));
  }

  // The times "=" is percent-encoded at pos ("%3D", "%253D", ...), with the
  // index after it; 0 when there is none there.
  size_t EncodedEquals(size_t pos, size_t limit, size_t* value) const {
    if (pos >= limit || in_[pos] != '%') return 0;
    size_t i = pos + 1, times = 1;
    while (i + 1 < limit && in_[i] == '2' && in_[i + 1] == '5') i += 2, ++times;
    if (i + 1 >= limit || in_[i] != '3' || (in_[i + 1] != 'D' && in_[i + 1] != 'd')) return 0;
    *value = i + 2;
    return times;
  }

  // A "ticket" member (value masked) or a string token (its content masked
  // where it holds secrets); returns the index after it.
  size_t StringOrMember(size_t quote) {
    size_t value;
    if (TicketMember(quote, &value)) {
      out_.append(in_, quote, value - quote);
      if (value < n_ && in_[value] == '"') {
        out_ += '"';
        out_ += kMask;
        const size_t close = StringEnd(value + 1);
        // A closing quote that begins the next "ticket" member is left to it.
        if (close >= n_ || TicketMember(close, &value)) return close;
        out_ += '"';
        return close + 1;
      }
      return MaskValue(value, n_, false, ValueKind::kMember, 0);
    }
    out_ += '"';
    const size_t close = StringEnd(quote + 1);
    size_t pos = quote + 1;
    while (pos < close) pos = Step(pos, close, true);
    if (close >= n_) return n_;
    if (TicketMember(close, &value)) return close;  // a broken string; the member comes next
    out_ += '"';
    return close + 1;
  }

  // The character that a \uXXXX or \xHH escape at pos stands for, at any
  // depth of escaping (the backslash run before "u" or "x"), with the index
  // after it; -1 when there is none.
  int EscapedChar(size_t pos, size_t limit, size_t* after) const {
    const size_t u = pos + RunAt(pos, limit);
    if (u == pos || u >= limit || (in_[u] != 'u' && in_[u] != 'x')) return -1;
    const size_t digits = in_[u] == 'u' ? 4 : 2;
    if (limit - u - 1 < digits) return -1;
    int code = 0;
    for (size_t k = 1; k <= digits; ++k) {
      const int digit = HexDigit(in_[u + k]);
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    *after = u + 1 + digits;
    return code;
  }

  // An "&", "#" or space that a JSON writer or a script escaped, at any
  // depth of escaping.
  bool EscapedDelimiter(size_t pos, size_t limit) const {
    size_t after = 0;
    const int c = EscapedChar(pos, limit, &after);
    return c == '&' || c == '#' || c == ' ';
  }

  // The character percent-encoded at pos, once or more ("%22", "%2522"),
  // with the times and the index after it; -1 when there is none.
  int EncodedChar(size_t pos, size_t limit, size_t* times, size_t* after) const {
    if (pos >= limit || in_[pos] != '%') return -1;
    size_t i = pos + 1, levels = 1;
    while (i + 1 < limit && in_[i] == '2' && in_[i + 1] == '5') i += 2, ++levels;
    if (i + 1 < limit && HexDigit(in_[i]) >= 0 && HexDigit(in_[i + 1]) >= 0) {
      *times = levels;
      *after = i + 2;
      return HexDigit(in_[i]) * 16 + HexDigit(in_[i + 1]);
    }
    if (levels == 1) return -1;
    *times = levels - 1;  // the last "%25" is a "%" of its own
    *after = i;
    return '%';
  }

  // How the JSON around an encoded member writes its quotes: `backslashes`
  // encoded backslashes (JSON escaped in an encoded string: "%5C%22"), then
  // "%22", or, after at least one, "u0022" (an HTML-safe writer's quote:
  // "%5Cu0022", "%5C%5C%5Cu0022"); each escape encoded `times` times.
  struct EncodedQuote {
    size_t times = 0;
    size_t backslashes = 0;
    bool u_escape = false;
  };

  // The percent escape of code, encoded once or more, that ends right
  // before end: its first index and how often it was encoded.
  bool EncodedBefore(size_t end, int code, size_t* start, size_t* times) const {
    if (end < 3 || HexDigit(in_[end - 2]) < 0 || HexDigit(in_[end - 1]) < 0 ||
        HexDigit(in_[end - 2]) * 16 + HexDigit(in_[end - 1]) != code)
      return false;
    size_t i = end - 2;
    while (i >= 3 && in_[i - 2] == '2' && in_[i - 1] == '5') i -= 2;
    if (i < 1 || in_[i - 1] != '%') return false;
    *start = i - 1;
    *times = (end - 2 - i) / 2 + 1;
    return true;
  }

  // The quote of encoded JSON right before pos (see EncodedQuote). The
  // backslashes before "%22" make an escape run; before "u0022", the
  // escape's own (1, 2, 4, ...) times an escape run of the quote's depth.
  bool EncodedQuoteBefore(size_t pos, EncodedQuote* quote) const {
    EncodedQuote q;
    size_t start, times;
    if (pos >= 5 && in_.compare(pos - 5, 5, "u0022") == 0) {
      q.u_escape = true;
      start = pos - 5;
    } else if (EncodedBefore(pos, 0x22, &start, &times)) {
      q.times = times;
    } else {
      return false;
    }
    for (size_t before; EncodedBefore(start, 0x5C, &before, &times) && (q.times == 0 || times == q.times);
         start = before) {
      q.times = times;
      ++q.backslashes;
    }
    if (q.u_escape ? !IsQuoteEscapeRun(q.backslashes) : !IsEscapeRun(q.backslashes)) return false;
    *quote = q;
    return true;
  }

  // The index after the quote written as `quote` writes it at i; 0 when
  // there is none.
  size_t EncodedQuoteAt(size_t i, size_t limit, const EncodedQuote& quote) const {
    size_t n;
    for (size_t k = 0; k < quote.backslashes; ++k)
      if (EncodedChar(i, limit, &n, &i) != '\\' || n != quote.times) return 0;
    if (quote.u_escape) return limit - i >= 5 && in_.compare(i, 5, "u0022") == 0 ? i + 5 : 0;
    return EncodedChar(i, limit, &n, &i) == '"' && n == quote.times ? i : 0;
  }

  // A "ticket" member of JSON percent-encoded into a parameter: the name at
  // pos between encoded quotes (see EncodedQuote), an encoded colon (once
  // encoded, also a raw one), spaces around it; *value is the value's index.
  bool EncodedMember(size_t pos, size_t name_end, size_t limit, size_t* value, EncodedQuote* quote) const {
    if (!EncodedQuoteBefore(pos, quote)) return false;
    const size_t t = quote->times;
    size_t i = EncodedQuoteAt(name_end, limit, *quote);
    if (!i) return false;
    size_t n;
    const auto skip_spaces = [&] {
      for (size_t after = 0; i < limit;) {
        if (in_[i] == '+') ++i;
        else if (EncodedChar(i, limit, &n, &after) == ' ' && n == t) i = after;
        else break;
      }
    };
    skip_spaces();
    // encodeURI leaves the colon as it is, at every pass: it stands raw
    // ("{%22ticket%22:%22...", "%2522ticket%2522:") or encoded as often as
    // the quotes or fewer times (encodeURIComponent over encodeURI).
    if (i < limit && in_[i] == ':') ++i;
    else if (EncodedChar(i, limit, &n, &i) != ':' || n > t) return false;
    skip_spaces();
    *value = i;
    return true;
  }

  // The end of an encoded member's value from begin: a string (begin after
  // its opening quote) up to its closing quote, a bracket through the one
  // that closes it (strings inside skipped), another value up to an encoded
  // ",", "}" or "]". Each also ends with the encoded text it lies in: at an
  // "&" or "#" of a query around it, at a quote of the string around it,
  // and at a raw character that no encoder leaves (in strings and brackets,
  // also the ones encodeURI leaves: "/", "?", ":", "@", "=", ";", ",", "$").
  size_t EncodedValueEnd(size_t begin, size_t limit, const EncodedQuote& quote, bool string) const {
    if (Spent()) return limit;
    const size_t t = quote.times;
    size_t n, after;
    const int first = EncodedChar(begin, limit, &n, &after);
    const bool bracket = !string && n == t && (first == '{' || first == '[');
    size_t depth = 0;
    size_t i = begin;
    while (i < limit) {
      const char c = in_[i];
      if (c != '%') {
        if (!InEncodedText(c) && (!(string || bracket) || !std::strchr("/?:@=;,$", c))) break;
        ++i;
        continue;
      }
      const int e = EncodedChar(i, limit, &n, &after);
      if (e < 0) {
        ++i;
        continue;
      }
      if (n < t && (e == '&' || e == '#')) break;
      if (n == t && (e == '\\' || e == '"')) {
        // Encoded backslashes, and the quote after them when there is one.
        size_t run = 0, j = i;
        for (size_t m, next; EncodedChar(j, limit, &m, &next) == '\\' && m == t; j = next) ++run;
        size_t quote_end = 0, m;
        if (quote.u_escape) {
          if (run > 0 && limit - j >= 5 && in_.compare(j, 5, "u0022") == 0) quote_end = j + 5;
          else if (run == 0) break;  // a quote of the string around
        } else if (EncodedChar(j, limit, &m, &quote_end) != '"' || m != t) {
          quote_end = 0;
        }
        if (quote_end) {
          if (run < quote.backslashes) break;  // the string around ends
          if (string && ClosesEncodedString(run, quote)) {
            i = j - quote.backslashes * (2 * t + 1);  // the closing quote's own backslashes stay
            break;
          }
          if (!string && run == quote.backslashes) {
            // A string inside the value.
            const size_t close = EncodedValueEnd(quote_end, limit, quote, true);
            const size_t past = close < limit ? EncodedQuoteAt(close, limit, quote) : 0;
            if (!past) {
              i = close;
              break;
            }
            i = past;
            continue;
          }
          i = quote_end;
          continue;
        }
        i = run ? j : after;
        continue;
      }
      if (!string && n == t) {
        if (e == '{' || e == '[') {
          ++depth;
        } else if (e == '}' || e == ']') {
          if (depth == 0) break;
          if (--depth == 0 && bracket) {
            i = after;
            break;
          }
        } else if (e == ',' && depth == 0) {
          break;
        }
      }
      i = after;
    }
    Charge(i - begin);
    return i;
  }

  // Whether `run` encoded backslashes before a quote close a string whose
  // quotes are written as `quote` writes them (see QuotedEnd and
  // EscapedQuoteEnd).
  static bool ClosesEncodedString(size_t run, const EncodedQuote& quote) {
    if (!quote.u_escape) return run % (2 * (quote.backslashes + 1)) == quote.backslashes;
    return ClosesEscapedQuote(run, quote.backslashes);
  }

  // Whether the percent-encoded text that pos lies in (what encoders leave,
  // "%" and "/") holds an escape of "/" encoded at most `times` times
  // ("%2F", "%252F") before pos: then the encoder of a value whose "=" was
  // encoded `times` times encodes "/". The walk asks about indexes in
  // order: what was seen up to the last index asked is carried on from
  // there.
  bool EncodesSlash(size_t pos, size_t times) const {
    const auto in_text = [this](size_t i) { return InEncodedText(in_[i]) || in_[i] == '/'; };
    const auto slash_times = [this](size_t i) {
      size_t levels, after;
      return in_[i] == '%' && EncodedChar(i, n_, &levels, &after) == '/' ? levels : kAnyRun;
    };
    if (pos < slashes_.at) {
      // Asked out of order: look back to the start of the text pos lies in.
      if (Spent()) return false;
      size_t i = pos;
      while (i > 0 && in_text(i - 1) && slash_times(i - 1) > times) --i;
      Charge(pos - i);
      return i > 0 && slash_times(i - 1) <= times;
    }
    for (size_t i = slashes_.at; i < pos; ++i) {
      if (!in_text(i)) slashes_.fewest = kAnyRun;
      else slashes_.fewest = std::min(slashes_.fewest, slash_times(i));
    }
    Charge(pos - slashes_.at);
    slashes_.at = pos;
    return slashes_.fewest <= times;
  }

  // "&", "#", a quote, a backslash or a space percent-encoded at most
  // `times` times at pos: the end of a value whose "=" was encoded that
  // often, since the value's own are encoded once more ("%26" ends a value
  // whose "=" was "%253D"; its own "&" would be "%2526"). A quote or a
  // backslash ends the encoded string the value lies in.
  bool EncodedDelimiter(size_t pos, size_t limit, size_t times) const {
    size_t levels, after;
    const int c = EncodedChar(pos, limit, &levels, &after);
    return c >= 0 && levels <= times && (c == '&' || c == '#' || IsQuote(static_cast<char>(c)) || c == '\\' || c == ' ');
  }

  // End of a query value or an encoded account text. A query value also
  // ends at an escaped "&", "#" or space, and, after an "=" percent-encoded
  // `encoded` times, where EncodedDelimiter says.
  // A percent-encoded value (`in_encoded`: after an encoded "=", or an
  // encoded account) ends at the first character that no encoder leaves
  // as it is, such as "?" or the escaped quote that ends its string, and at
  // a raw "/" when the encoded text it lies in writes "/" as an escape
  // (Python's quote and encodeURI leave it as it is).
  size_t DelimitedEnd(size_t begin, size_t limit, bool in_string, size_t encoded = 0, bool in_encoded = false) const {
    // A value that starts inside one already scanned with the same rules
    // ends where that one ended (the end does not depend on where the scan
    // began, unless it went on past a raw "/" that ends this one).
    Delimited& memo = delimited_;
    if (begin >= memo.from && begin <= memo.at && memo.encoded == encoded && memo.in_string == in_string &&
        memo.in_encoded == in_encoded && (memo.at < memo.limit ? memo.at <= limit : limit <= memo.limit) &&
        (!memo.through_slash || !EncodesSlash(begin, std::max<size_t>(encoded, 1))))
      return std::min(memo.at, limit);
    if (Spent()) return limit;
    size_t i = begin;
    int slash_ends = -1;  // not looked up yet
    bool through_slash = false;
    while (i < limit) {
      const char c = in_[i];
      if (c == '&' || c == '#' || IsSpace(c)) break;
      if (in_encoded && !InEncodedText(c)) {
        if (c != '/') break;
        if (slash_ends < 0) slash_ends = EncodesSlash(begin, std::max<size_t>(encoded, 1)) ? 1 : 0;
        if (slash_ends) break;
        through_slash = true;
      }
      if (!in_string && (c == '"' || c == '\'' || c == '<' || c == '>')) break;
      if (c == '\\') {
        if (EscapedDelimiter(i, limit)) break;
        i += RunAt(i, limit);
        continue;
      }
      if (c == '%' && encoded > 0 && EncodedDelimiter(i, limit, encoded)) break;
      ++i;
    }
    Charge(i - begin);
    memo = {begin, i, limit, encoded, in_string, in_encoded, through_slash};
    return i;
  }

  // Copies or masks from pos and returns the next index (at most limit).
  size_t Step(size_t pos, size_t limit, bool in_string) {
    // Characters that can begin nothing below are copied in one run.
    size_t plain = pos;
    while (plain < limit && !MayBeginSecret(in_[plain])) ++plain;
    if (plain > pos) {
      out_.append(in_, pos, plain - pos);
      return plain;
    }
    size_t value;
    if (in_[pos] == '\\' || in_[pos] == '\'') {
      size_t name_run;
      if (QuotedTicketMember(pos, limit, &value, &name_run)) {
        out_.append(in_, pos, value - pos);
        return MaskValue(value, EscapedStringEnd(value, limit, name_run), in_string, ValueKind::kMember, name_run);
      }
    }
    if (const size_t equals = TicketWord(pos, limit)) {
      // A query parameter: "=" and an encoded value right after the name.
      if (equals < limit && in_[equals] == '=' &&
          (equals + 1 >= limit || (!IsSpace(in_[equals + 1]) && !QuoteAt(equals + 1, limit, &value)))) {
        const size_t end = DelimitedEnd(equals + 1, limit, in_string);
        return Masked(pos, equals + 1, WithInnerTickets(equals + 1, end, limit, in_string));
      }
      // A query inside a percent-encoded parameter, one whose "=" is
      // escaped, or a JSON member percent-encoded into a parameter.
      size_t end;
      if (EncodedValue(pos, equals, limit, in_string, &value, &end))
        return Masked(pos, value, WithInnerTickets(value, end, limit, in_string));
      if (Separator(equals, limit, false, &value)) {
        out_.append(in_, pos, value - pos);
        return MaskValue(value, limit, in_string,
                         AfterObjectStart(pos) ? ValueKind::kBareMember : ValueKind::kFreeText);
      }
    }
    if (in_[pos] == '\\') {
      // The whole run, so that its tail is not taken for a shorter one.
      const size_t run = RunAt(pos, limit);
      out_.append(in_, pos, run);
      return pos + run;
    }
    if (StartsWith(in_, pos, "ZEL_TICKET_")) {
      const size_t value = pos + 11;
      // In an address the account is percent-encoded and ends with the
      // parameter; as plain text the ticket is its last part and may hold
      // any character, so the rest goes.
      const bool encoded = pos >= 3 && in_[pos - 3] == '%' && in_[pos - 2] == '2' &&
                           (in_[pos - 1] == 'C' || in_[pos - 1] == 'c');
      return Masked(pos, value,
                    encoded ? WithInnerTickets(value, DelimitedEnd(value, limit, in_string, 0, true), limit, in_string)
                            : limit);
    }
    if (StartsWith(in_, pos, "://")) {
      const size_t start = pos + 3;
      size_t end = start;
      while (end < limit && !std::strchr("/?#\"'<>", in_[end]) && !IsSpace(in_[end])) ++end;
      size_t at = end;
      while (at > start && in_[at - 1] != '@') --at;  // the last "@" of the authority
      if (at > start) {
        // A ticket name inside takes the mask on through its value.
        out_.append("://");
        out_ += kMask;
        const size_t end = WithInnerTickets(start, at - 1, limit, in_string);
        return end;
      }
    }
    out_ += in_[pos];
    return pos + 1;
  }

  // The value of the ticket word from pos to name_end when it stands in an
  // encoded query ("%3D" or deeper after the name), after an escaped "="
  // ("\u003d", "\x3d") or as a member of percent-encoded JSON
  // ("%22ticket%22%3A"): *value is its first index and *end its end.
  bool EncodedValue(size_t pos, size_t name_end, size_t limit, bool in_string, size_t* value, size_t* end) const {
    if (const size_t times = EncodedEquals(name_end, limit, value)) {
      *end = DelimitedEnd(*value, limit, in_string, times, true);
      return true;
    }
    size_t quoted;
    if (EscapedChar(name_end, limit, value) == '=' &&
        (*value >= limit || (!IsSpace(in_[*value]) && !QuoteAt(*value, limit, &quoted)))) {
      *end = DelimitedEnd(*value, limit, in_string);
      return true;
    }
    EncodedQuote quote;
    if (EncodedMember(pos, name_end, limit, value, &quote)) {
      const size_t content = EncodedQuoteAt(*value, limit, quote);
      if (content) *value = content;
      *end = EncodedValueEnd(*value, limit, quote, content != 0);
      return true;
    }
    return false;
  }

  // The end of an encoded value of the ticket word at pos (see
  // EncodedValue); 0 when there is none.
  size_t EncodedValueAfter(size_t pos, size_t name_end, size_t limit, bool in_string) const {
    size_t value, end;
    return EncodedValue(pos, name_end, limit, in_string, &value, &end) ? end : 0;
  }

  size_t Masked(size_t from, size_t value, size_t end) {
    out_.append(in_, from, value - from);
    out_ += kMask;
    return end;
  }

  // The answer of a scan for the first index from `from` on that ends
  // something (n_ when none): it serves every later question up to `at`.
  struct Found {
    size_t from = kAnyRun;
    size_t at = 0;
    size_t run = 0;  // the escape run it was found for, where that matters
  };

  // The first index from `from` on whose character passes test, at most
  // limit; memo keeps the answer.
  template <typename Test>
  size_t NextWhere(Found* memo, size_t from, size_t limit, Test test) const {
    if (from < memo->from || from > memo->at) {
      if (Spent()) return limit;
      // Before the memo's text only up to where it begins.
      const bool before = from < memo->from && memo->from <= n_;
      const size_t stop = before ? memo->from : n_;
      size_t i = from;
      while (i < stop && !test(in_[i])) ++i;
      Charge(i - from);
      *memo = {from, i == stop && before ? memo->at : i, 0};
    }
    return std::min(memo->at, limit);
  }

  // Escape runs are 2^k - 1 long; one memo for each k.
  static constexpr size_t kRunSlots = 65;
  static size_t RunSlot(size_t run) { return std::min<size_t>(__builtin_popcountll(run), kRunSlots - 1); }

  // The scans below charge every character they read to a budget of
  // kScanBudgetPerChar per character of the text; once it is spent they
  // read nothing and answer "up to the limit".
  static constexpr size_t kScanBudgetPerChar = 6;
  static constexpr size_t kScanBudgetBase = 1 << 14;
  bool Spent() const { return budget_ == 0; }
  void Charge(size_t count) const { budget_ -= std::min(budget_, count); }

  // The backslashes right before pos, up to limit of them.
  size_t RunBefore(size_t pos, size_t limit) const {
    size_t count = 0;
    while (count < limit && count < pos && in_[pos - 1 - count] == '\\') ++count;
    return count;
  }

  const std::string& in_;
  const size_t n_;
  mutable size_t budget_;
  std::string out_;
  bool expanding_ = false;  // inside WithInnerTickets

  // What the scans found, so that no part of the text is read again and
  // again: each question that lies inside an answered one costs nothing,
  // which keeps the whole walk linear in the text.
  static constexpr size_t kLongRun = 64;
  mutable size_t run_from_ = 0, run_end_ = 0;  // the backslash run last measured
  // One 32-bit slot per character, for what the scans keep about the
  // character there: a backslash's slot, the end of its run (once
  // run_ends_kept_; see RunAt); an opening bracket's, where it closes, and a
  // closing bracket's, the limit that holds for (see BracketEnd). No other
  // memo grows with the text.
  mutable std::vector<uint32_t> marks_;
  mutable bool run_ends_kept_ = false;
  mutable Found line_ends_, member_ends_;
  mutable Found string_ends_[kRunSlots];
  mutable Found quoted_ends_[2][kRunSlots + 1];
  mutable Found escaped_quote_ends_[2][kRunSlots];
  mutable struct {
    size_t at = 0;
    size_t fewest = kAnyRun;  // the fewest times an escaped "/" was encoded
  } slashes_;  // see EncodesSlash
  struct Delimited {
    size_t from = kAnyRun, at = 0, limit = 0, encoded = 0;
    bool in_string = false, in_encoded = false;
    bool through_slash = false;  // it went on past a raw "/"
  };
  mutable Delimited delimited_;  // the last scan of DelimitedEnd
};

}  // namespace

// The held secrets last: what the name rules keep is searched, and their
// masks hold no letter or digit that a piece could match. The masker and
// its slots are gone before that pass takes memory of its own.
std::string MaskSecrets(const std::string& text) {
  std::string named = Masker(text).Run();
  return MaskHeldSecrets(std::move(named));
}
