#include "syntax/tokenizer.h"

#include <array>
#include <cstring>
#include <optional>

#include "text/unicode.h"

namespace syntax {

namespace {

enum ByteTraits : std::uint8_t {
  kLetter = 1,
  kDigit = 2,
  kUnderscore = 4,
  kDot = 8,
  // Tab, line feed, form feed, carriage return and space: plain, not punctuation.
  kPlainSpace = 16,
  // Unicode White_Space among the ASCII bytes: the above and the vertical tab.
  kWhiteSpace = 32,
};

constexpr std::array<std::uint8_t, 256> kTraits = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 'a'; b <= 'z'; ++b) t[b] = kLetter;
  for (int b = 'A'; b <= 'Z'; ++b) t[b] = kLetter;
  for (int b = '0'; b <= '9'; ++b) t[b] = kDigit;
  t['_'] = kUnderscore;
  t['.'] = kDot;
  for (int b : {'\t', '\n', '\f', '\r', ' '}) t[b] = kPlainSpace | kWhiteSpace;
  t['\v'] = kWhiteSpace;
  return t;
}();

bool has(unsigned char b, std::uint8_t traits) {
  return (kTraits[b] & traits) != 0;
}

bool is_ascii(unsigned char b) {
  return b < 0x80;
}

bool is_word_char(char32_t c) {
  return text::is_alphabetic(c) || text::is_numeric(c);
}

// The three word lists of a language merged into one table bucketed by length and
// first byte; a bucket keeps the lists' order, so the first list holding a word still
// decides its kind, as a linear search of keywords, constants and types would.
class WordTable {
 public:
  explicit WordTable(const Language& lang) {
    add(lang.keywords, TokenKind::Keyword);
    add(lang.constants, TokenKind::Constant);
    add(lang.types, TokenKind::Type);
  }

  std::optional<TokenKind> find(std::string_view word) const {
    for (const Entry& e : buckets_[bucket(word)])
      if (e.word.size() == word.size() && std::memcmp(e.word.data(), word.data(), word.size()) == 0)
        return e.kind;
    return std::nullopt;
  }

 private:
  struct Entry {
    std::string_view word;
    TokenKind kind;
  };

  static std::size_t bucket(std::string_view word) {
    return (static_cast<unsigned char>(word[0]) * 31 + word.size()) % kBuckets;
  }

  void add(std::span<const std::string_view> list, TokenKind kind) {
    for (std::string_view w : list) buckets_[bucket(w)].push_back({w, kind});
  }

  static constexpr std::size_t kBuckets = 64;
  std::array<std::vector<Entry>, kBuckets> buckets_;
};

// The bytes at which a line in the normal state may leave it: a quote and the first byte
// of a comment's or a long bracket's opener. When none of them can stand inside a word
// or a number, a scan after the state alone passes every other byte unread: the tokens
// it skips end before the next such byte whatever they are.
class StateBytes {
 public:
  explicit StateBytes(const Language& lang) {
    for (char q : lang.quotes) mark(q);
    if (lang.line_comment && !lang.line_comment->empty()) mark(lang.line_comment->front());
    if (lang.block_comment && !lang.block_comment->open.empty())
      mark(lang.block_comment->open.front());
    if (lang.long_brackets) {
      mark('[');
      mark('-');
    }
  }

  bool usable() const { return usable_; }
  bool opens(unsigned char b) const { return opens_[b]; }

 private:
  void mark(char c) {
    auto b = static_cast<unsigned char>(c);
    opens_[b] = true;
    if (!is_ascii(b) || has(b, kLetter | kDigit | kUnderscore | kDot)) usable_ = false;
  }

  std::array<bool, 256> opens_{};
  bool usable_ = true;
};

// What the scanner looks up for one language.
struct LanguageTables {
  explicit LanguageTables(const Language& lang) : words(lang), state_bytes(lang) {}
  WordTable words;
  StateBytes state_bytes;
};

// The tables of one of the static records, built once; none for another record.
const LanguageTables* static_tables(const Language& lang) {
  static const std::vector<LanguageTables> tables = [] {
    std::vector<LanguageTables> t;
    for (const Language& l : all_languages()) t.emplace_back(l);
    return t;
  }();
  std::span<const Language> all = all_languages();
  if (&lang < all.data() || &lang >= all.data() + all.size()) return nullptr;
  return &tables[static_cast<std::size_t>(&lang - all.data())];
}

// Scans one line left to right, adding spans as it goes.
class Scanner {
 public:
  Scanner(const Language& language, std::string_view line, LineState state)
      : lang_(language), tables_(static_tables(language)), line_(line), state_(state) {
    if (tables_ == nullptr) tables_ = &own_tables_.emplace(language);
  }

  // Scans part of a long line as `part` asks (see `scan_part`).
  Scanner(const Language& language, std::string_view line, LineState state, const PartRequest& part)
      : Scanner(language, line, state) {
    p_ = part.from;
    until_ = std::min(part.until, line.size());
    keep_from_ = part.keep_from;
    resume_ = part.resume;
    spacing_ = part.spacing;
    next_resume_ = part.last_resume + part.spacing;
    // Nothing is kept: only the state matters.
    state_only_ = keep_from_ >= line.size() && resume_ == nullptr && tables_->state_bytes.usable();
  }

  std::size_t position() const { return p_; }

  LineHighlight run() {
    spans_.clear();
    if (p_ == 0 && lang_.markdown && markdown_line())
      return {finished_spans(), LineState::normal()};
    while (p_ < until_) {
      switch (state_.kind) {
        case LineState::Kind::BlockComment:
          block_comment();
          break;
        case LineState::Kind::String:
          string();
          break;
        case LineState::Kind::LongBracket:
          long_bracket();
          break;
        case LineState::Kind::Normal:
          normal();
          break;
      }
      if (resume_ != nullptr && p_ == resume_after_ && p_ >= next_resume_ &&
          state_.kind == LineState::Kind::Normal) {
        resume_->push_back(p_);
        next_resume_ = p_ + spacing_;
      }
    }
    return {finished_spans(), state_};
  }

 private:
  // The spans are gathered in a buffer kept per thread, so a line costs one
  // allocation of its exact size instead of a chain of growing ones.
  std::vector<HighlightSpan> finished_spans() const {
    return std::vector<HighlightSpan>(spans_.begin(), spans_.end());
  }

  unsigned char at(std::size_t i) const { return static_cast<unsigned char>(line_[i]); }

  // Checked at nearly every byte, so the first byte is compared inline.
  static bool starts_with(std::string_view text, std::string_view prefix) {
    return text[0] == prefix[0] && text.starts_with(prefix);
  }

  // Adds [a, b) of kind k, extending the last span when it has that kind and ends at a.
  void add(std::size_t a, std::size_t b, TokenKind k) {
    if (a >= b || b <= keep_from_) return;
    if (!spans_.empty() && spans_.back().kind == k && spans_.back().end == a) {
      spans_.back().end = b;
    } else {
      spans_.push_back({a, b, k});
    }
  }

  // Colours the rest of the line as `kind` and ends the scan.
  void to_line_end(TokenKind kind) {
    add(p_, line_.size(), kind);
    p_ = line_.size();
  }

  // Headings and code fences are coloured whole.
  bool markdown_line() {
    std::size_t i = 0;
    while (i < line_.size()) {
      text::Decoded d = text::decode_at(line_, i);
      if (!text::is_white_space(d.code_point)) break;
      i += d.length;
    }
    std::string_view rest = line_.substr(i);
    if (rest.starts_with('#')) {
      to_line_end(TokenKind::Keyword);
      return true;
    }
    if (rest.starts_with("```")) {
      to_line_end(TokenKind::String);
      return true;
    }
    return false;
  }

  void block_comment() {
    std::string_view closer = lang_.block_comment ? lang_.block_comment->close : "*/";
    std::size_t found = line_.find(closer, p_);
    if (found == std::string_view::npos) return to_line_end(TokenKind::Comment);
    add(p_, found + closer.size(), TokenKind::Comment);
    p_ = found + closer.size();
    state_ = LineState::normal();
  }

  void string() {
    char quote = state_.quote;
    for (std::size_t i = p_; i < line_.size(); ++i) {
      if (line_[i] == '\\') {
        ++i;
      } else if (line_[i] == quote) {
        add(p_, i + 1, TokenKind::String);
        p_ = i + 1;
        state_ = LineState::normal();
        return;
      }
    }
    to_line_end(TokenKind::String);
    end_open_string();
  }

  // A string still open at the line's end goes on only where the language says so;
  // an apostrophe string always ends with its line.
  void end_open_string() {
    char quote = state_.quote;
    bool goes_on =
        (quote != '\'' && lang_.multiline_strings) || (lang_.long_brackets && quote == '`');
    if (!goes_on) state_ = LineState::normal();
  }

  void long_bracket() {
    TokenKind kind = state_.comment ? TokenKind::Comment : TokenKind::String;
    std::size_t n = state_.level;
    for (std::size_t j = line_.find(']', p_); j != std::string_view::npos;
         j = line_.find(']', j + 1)) {
      std::size_t k = j + 1;
      while (k < line_.size() && k - j - 1 < n && line_[k] == '=') ++k;
      if (k - j - 1 == n && k < line_.size() && line_[k] == ']') {
        add(p_, k + 1, kind);
        p_ = k + 1;
        state_ = LineState::normal();
        return;
      }
    }
    to_line_end(kind);
  }

  void normal() {
    if (state_only_) {
      while (p_ < until_ && !tables_->state_bytes.opens(at(p_))) ++p_;
      if (p_ == until_) return;
    }
    std::string_view rest = line_.substr(p_);
    if (lang_.long_brackets && long_bracket_opener(rest)) return;
    if (lang_.line_comment && starts_with(rest, *lang_.line_comment))
      return to_line_end(TokenKind::Comment);
    if (lang_.block_comment && starts_with(rest, lang_.block_comment->open)) {
      add(p_, p_ + lang_.block_comment->open.size(), TokenKind::Comment);
      p_ += lang_.block_comment->open.size();
      state_ = LineState::block_comment();
      return;
    }
    unsigned char c = at(p_);
    if (lang_.quotes.find(static_cast<char>(c)) != std::string_view::npos) return quote(c);
    if (has(c, kDigit)) return number();
    if (word()) return;
    std::size_t len = is_ascii(c) ? 1 : text::decode_at(line_, p_).length;
    add(p_, p_ + len, has(c, kPlainSpace) ? TokenKind::Plain : TokenKind::Punctuation);
    p_ += len;
    if (len == 1 && ends_tokens(c)) resume_after_ = p_;
  }

  // A punctuation byte that no scan step reads past: it opens no comment, string, long
  // bracket or prefixed name, and it ends any word, number or white space before it.
  // Every token before it is therefore decided by the bytes before it, and the scan
  // after it knows nothing of them: a point to resume at, and one that stays valid
  // while the text after it changes.
  bool ends_tokens(unsigned char c) const {
    if (has(c, kLetter | kDigit | kUnderscore | kDot | kWhiteSpace) || c < 0x20 || c == 0x7F)
      return false;
    if (c == '!' || c == '#' || c == '@' || c == '-' || c == '[' || c == '<' || c == '/')
      return false;
    if (lang_.quotes.find(static_cast<char>(c)) != std::string_view::npos) return false;
    if (lang_.line_comment && !lang_.line_comment->empty() && (*lang_.line_comment)[0] == c)
      return false;
    if (lang_.block_comment) {
      std::string_view open = lang_.block_comment->open;
      std::string_view close = lang_.block_comment->close;
      if ((!open.empty() && open[0] == c) || close.find(static_cast<char>(c)) != close.npos)
        return false;
    }
    return true;
  }

  // "[", n times "=", "[" opens a long string; after "--" a long comment.
  bool long_bracket_opener(std::string_view rest) {
    std::size_t o = rest.starts_with("--") && rest.size() > 2 ? 2 : 0;
    if (o >= rest.size() || rest[o] != '[') return false;
    std::size_t k = o + 1;
    while (k < rest.size() && rest[k] == '=') ++k;
    if (k >= rest.size() || rest[k] != '[') return false;
    bool comment = o == 2;
    add(p_, p_ + k + 1, comment ? TokenKind::Comment : TokenKind::String);
    state_ = LineState::long_bracket(static_cast<std::uint32_t>(k - o - 1), comment);
    p_ += k + 1;
    return true;
  }

  void quote(unsigned char c) {
    if (c == '\'' && lang_.lifetimes_and_macros && lifetime()) return;
    add(p_, p_ + 1, TokenKind::String);
    ++p_;
    state_ = LineState::string(static_cast<char>(c));
    if (p_ == line_.size()) end_open_string();
  }

  // An apostrophe and a name that is not a character literal ('a, 'static).
  bool lifetime() {
    std::string_view after = line_.substr(p_ + 1);
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(after[i]); };
    bool is_lifetime = (after.size() == 1 && has(b(0), kLetter)) ||
                       (after.size() >= 2 && has(b(0), kLetter | kUnderscore) && after[1] != '\'');
    if (!is_lifetime) return false;
    std::size_t end = p_ + 1 + identifier_len(after);
    add(p_, end, TokenKind::Type);
    p_ = end;
    return true;
  }

  void number() {
    std::size_t end = p_ + 1;
    while (end < line_.size() && has(at(end), kLetter | kDigit | kUnderscore | kDot)) ++end;
    add(p_, end, TokenKind::Number);
    p_ = end;
  }

  // A name, or "!", "#" or "@" right before one; false when neither starts here.
  bool word() {
    unsigned char c = at(p_);
    std::string_view rest = line_.substr(p_);
    bool prefixed = false;
    std::size_t len = 0;
    if (has(c, kLetter | kUnderscore) ||
        (!is_ascii(c) && is_word_char(text::decode_at(line_, p_).code_point))) {
      len = identifier_len(rest);
    } else if (c == '!' || c == '#' || c == '@') {
      std::size_t name = identifier_len(rest.substr(1));
      if (name == 0) return false;
      prefixed = true;
      len = 1 + name;
    } else {
      return false;
    }
    add(p_, p_ + len, word_kind(rest.substr(0, len), prefixed));
    p_ += len;
    return true;
  }

  TokenKind word_kind(std::string_view word, bool prefixed) const {
    if (std::optional<TokenKind> listed = tables_->words.find(word)) return *listed;
    if (prefixed) return TokenKind::Plain;
    std::size_t next = p_ + word.size();
    while (next < line_.size()) {
      if (is_ascii(at(next))) {
        if (!has(at(next), kWhiteSpace)) break;
        ++next;
        continue;
      }
      text::Decoded d = text::decode_at(line_, next);
      if (!text::is_white_space(d.code_point)) break;
      next += d.length;
    }
    if (next < line_.size() &&
        (line_[next] == '(' || (line_[next] == '!' && lang_.lifetimes_and_macros)))
      return TokenKind::Function;
    if (starts_uppercase(word) && is_type_name(word)) return TokenKind::Type;
    return TokenKind::Plain;
  }

  static bool starts_uppercase(std::string_view word) {
    auto b = static_cast<unsigned char>(word[0]);
    if (is_ascii(b)) return b >= 'A' && b <= 'Z';
    char32_t c = text::decode_at(word, 0).code_point;
    return c >= 0xC0 && text::is_uppercase(c);
  }

  const Language& lang_;
  const LanguageTables* tables_;
  std::optional<LanguageTables> own_tables_;
  std::string_view line_;
  LineState state_;
  std::size_t p_ = 0;
  std::size_t until_ = line_.size();
  std::size_t keep_from_ = 0;
  std::vector<std::size_t>* resume_ = nullptr;
  std::size_t spacing_ = 0;
  std::size_t next_resume_ = 0;
  std::size_t resume_after_ = std::string_view::npos;
  bool state_only_ = false;
  std::vector<HighlightSpan>& spans_ = scratch();

  static std::vector<HighlightSpan>& scratch() {
    thread_local std::vector<HighlightSpan> spans;
    return spans;
  }
};

}  // namespace

LineHighlight highlight_line(const Language& language, std::string_view line, LineState start) {
  return Scanner(language, line, start).run();
}

PartScan scan_part(const Language& language, std::string_view line, LineState start,
                   const PartRequest& request) {
  Scanner scanner(language, line, request.from == 0 ? start : LineState::normal(), request);
  LineHighlight h = scanner.run();
  return {std::move(h.spans), h.state, scanner.position()};
}

LineState end_state(const Language& language, std::string_view line, LineState start) {
  // Keeping no span spares building the list; the scan is the one that colours.
  const PartRequest request{0, line.size(), line.size(), nullptr, 0, 0};
  return Scanner(language, line, start, request).run().state;
}

bool carries_state(const Language& language) {
  return language.block_comment || language.long_brackets || language.multiline_strings;
}

std::size_t identifier_len(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (is_ascii(b)) {
      if (!has(b, kLetter | kDigit | kUnderscore)) break;
      ++i;
      continue;
    }
    text::Decoded d = text::decode_at(text, i);
    if (!is_word_char(d.code_point)) break;
    i += d.length;
  }
  return i;
}

bool is_type_name(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    auto b = static_cast<unsigned char>(word[i]);
    if (is_ascii(b)) {
      if (b >= 'a' && b <= 'z') return true;
      ++i;
      continue;
    }
    text::Decoded d = text::decode_at(word, i);
    if (d.code_point >= 0xAA && text::is_lowercase(d.code_point)) return true;
    i += d.length;
  }
  return false;
}

}  // namespace syntax
