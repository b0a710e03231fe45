/*
 * Turns a snippet into plain text in a single forward pass, noting on the way which output bytes
 * each tab stop covers. The reader holds the input position, the output and the stops, and its
 * methods move them along together. Placeholder defaults are read by the same loop one level down,
 * so stops can nest. The selection is chosen from the recorded stops once the input is used up.
 */
#include "lsp/snippet.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "lsp/text.h"

namespace lsp::snippet {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(char c) {
  return is_name_start(c) || is_digit(c);
}

// A tab stop and the bytes of the output it covers.
struct TabStop {
  uint32_t number;
  size_t start;
  size_t end;
};

// One pass over the snippet; `read` runs at top level or nested inside a placeholder.
class Reader {
 public:
  explicit Reader(std::string_view input) : in_(input) {}

  Expansion expand() {
    // The selection depends on the stops and the final length, so the whole input is read first.
    read(false);
    return Expansion{out_, selection().first, selection().second};
  }

 private:
  bool at(size_t offset, char c) const {
    return pos_ + offset < in_.size() && in_[pos_ + offset] == c;
  }
  bool digit_at(size_t offset) const {
    return pos_ + offset < in_.size() && is_digit(in_[pos_ + offset]);
  }

  void read(bool nested) {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '$') {
        dollar();
      } else if (c == '\\') {
        escape();
      } else if (c == '}') {
        // The brace is left for the caller, whose consume() steps over it.
        if (nested) return;
        out_ += '}';
        ++pos_;
      } else {
        copy_char();
      }
    }
  }

  void copy_char() {
    // Copying whole characters keeps the stop offsets on character boundaries; an invalid byte is
    // copied alone.
    const size_t length = decode_at(in_, pos_).second;
    out_.append(in_.substr(pos_, length));
    pos_ += length;
  }

  // Digits as a stop number; more than 32 bits' worth reads as 0.
  uint32_t read_number() {
    uint64_t n = 0;
    bool overflow = false;
    while (pos_ < in_.size() && is_digit(in_[pos_])) {
      n = n * 10 + static_cast<uint64_t>(in_[pos_] - '0');
      // Checked at each digit, so n never outgrows 64 bits: 4294967296 sets the flag, and the
      // remaining digits are still consumed.
      if (n > UINT32_MAX) {
        overflow = true;
        n = 0;
      }
      ++pos_;
    }
    return overflow ? 0 : static_cast<uint32_t>(n);
  }

  void skip_name() {
    while (pos_ < in_.size() && is_name_char(in_[pos_])) ++pos_;
  }

  // A missing closer is tolerated, so "${1:a" at the end of input still makes a stop.
  void consume(char c) {
    if (at(0, c)) ++pos_;
  }

  void dollar() {
    if (digit_at(1)) {
      ++pos_;
      const uint32_t n = read_number();
      stops_.push_back({n, out_.size(), out_.size()});
    } else if (at(1, '{') && digit_at(2)) {
      pos_ += 2;
      placeholder(read_number());
    } else if (at(1, '{')) {
      // A variable leaves just its default: "${name:main}" gives "main", and stops inside the
      // default count.
      pos_ += 2;
      skip_name();
      if (at(0, ':')) {
        ++pos_;
        read(true);
      }
      consume('}');
    } else if (pos_ + 1 < in_.size() && is_name_start(in_[pos_ + 1])) {
      ++pos_;
      skip_name();
    } else {
      out_ += '$';
      ++pos_;
    }
  }

  void placeholder(uint32_t number) {
    const size_t start = out_.size();
    if (at(0, ':')) {
      ++pos_;
      read(true);
    } else if (at(0, '|')) {
      ++pos_;
      choice();
    }
    // Recorded after its content, so nested stops come earlier in the list than the one around
    // them.
    stops_.push_back({number, start, out_.size()});
    consume('}');
  }

  // The first option is output raw; the rest up to the closing bar is skipped.
  void choice() {
    while (pos_ < in_.size() && in_[pos_] != ',' && in_[pos_] != '|') copy_char();
    while (pos_ < in_.size() && in_[pos_] != '|') ++pos_;
    consume('|');
  }

  void escape() {
    if (pos_ + 1 >= in_.size()) {
      out_ += '\\';
      ++pos_;
      return;
    }
    const char next = in_[pos_ + 1];
    if (next == '$' || next == '\\' || next == '}') {
      out_ += next;
      pos_ += 2;
      return;
    }
    // Before other characters the backslash is ordinary text, so both are kept.
    out_ += '\\';
    ++pos_;
    copy_char();
  }

  std::pair<size_t, size_t> selection() const {
    const TabStop* best = nullptr;
    for (const TabStop& stop : stops_) {
      if (stop.number == 0) continue;
      // Comparing starts matters because outer stops are recorded late: in "${1:a$1}" the outer
      // one starts at 0 and wins over the inner one at 1.
      if (!best || stop.number < best->number ||
          (stop.number == best->number && stop.start < best->start))
        best = &stop;
    }
    if (!best) {
      for (const TabStop& stop : stops_) {
        if (stop.number == 0) {
          best = &stop;
          break;
        }
      }
    }
    if (!best) return {out_.size(), out_.size()};
    return {best->start, best->end};
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
  std::vector<TabStop> stops_;
};

}  // namespace

Expansion parse(std::string_view snippet) {
  return Reader(snippet).expand();
}

}  // namespace lsp::snippet
