#include "app/LogMask.h"

#include <cctype>
#include <cstring>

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

bool StartsWith(const std::string& in, size_t pos, const char* word) {
  return in.compare(pos, std::strlen(word), word) == 0;
}

// Walks a text once from left to right. JSON string tokens are read whole
// (escapes included); the masks of query values, account texts and user
// information that start inside a string token end at that token's end, and
// a "ticket" member's value is always taken as one token.
class Masker {
 public:
  explicit Masker(const std::string& in) : in_(in), n_(in.size()) {}

  std::string Run() {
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
    size_t i = begin;
    while (i < n_ && in_[i] != '"') i += in_[i] == '\\' ? 2 : 1;
    return i < n_ ? i : n_;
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
      if (c != *want) return false;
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

  // The end of a JSON value other than a string that starts at begin: an
  // object or array with what it holds, else up to the first delimiter.
  size_t ValueEnd(size_t begin) const {
    if (begin < n_ && (in_[begin] == '{' || in_[begin] == '[')) {
      int depth = 0;
      for (size_t i = begin; i < n_; ++i) {
        const char c = in_[i];
        if (c == '"') {
          i = StringEnd(i + 1);
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return i + 1;
        }
      }
      return n_;
    }
    size_t i = begin;
    while (i < n_ && in_[i] != ',' && in_[i] != '}' && in_[i] != ']' && in_[i] != '"' && !IsSpace(in_[i])) ++i;
    return i;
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
      out_ += kMask;
      return ValueEnd(value);
    }
    out_ += '"';
    const size_t close = StringEnd(quote + 1);
    for (size_t pos = quote + 1; pos < close;) pos = Step(pos, close, true);
    if (close >= n_) return n_;
    if (TicketMember(close, &value)) return close;  // a broken string; the member comes next
    out_ += '"';
    return close + 1;
  }

  // End of a query value or an encoded account text.
  size_t DelimitedEnd(size_t begin, size_t limit, bool in_string) const {
    size_t i = begin;
    while (i < limit) {
      const char c = in_[i];
      if (c == '&' || c == '#' || IsSpace(c)) break;
      if (!in_string && (c == '"' || c == '\'' || c == '<' || c == '>')) break;
      ++i;
    }
    return i;
  }

  // Copies or masks from pos and returns the next index (at most limit).
  size_t Step(size_t pos, size_t limit, bool in_string) {
    if (StartsWith(in_, pos, "ticket=") && (pos == 0 || !IsNameChar(in_[pos - 1]))) {
      const size_t value = pos + 7;
      return Masked(pos, value, DelimitedEnd(value, limit, in_string));
    }
    if (StartsWith(in_, pos, "ZEL_TICKET_")) {
      const size_t value = pos + 11;
      // In an address the account is percent-encoded and ends with the
      // parameter; as plain text the ticket is its last part and may hold
      // any character, so the rest goes.
      const bool encoded = pos >= 3 && in_[pos - 3] == '%' && in_[pos - 2] == '2' &&
                           (in_[pos - 1] == 'C' || in_[pos - 1] == 'c');
      return Masked(pos, value, encoded ? DelimitedEnd(value, limit, in_string) : limit);
    }
    if (StartsWith(in_, pos, "://")) {
      const size_t start = pos + 3;
      size_t end = start;
      while (end < limit && !std::strchr("/?#\"'<>", in_[end]) && !IsSpace(in_[end])) ++end;
      const size_t at = end > start ? in_.rfind('@', end - 1) : std::string::npos;
      if (at != std::string::npos && at >= start) {
        out_.append("://");
        out_ += kMask;
        return at;
      }
    }
    out_ += in_[pos];
    return pos + 1;
  }

  size_t Masked(size_t from, size_t value, size_t end) {
    out_.append(in_, from, value - from);
    out_ += kMask;
    return end;
  }

  const std::string& in_;
  const size_t n_;
  std::string out_;
};

}  // namespace

std::string MaskSecrets(const std::string& text) { return Masker(text).Run(); }
