#include "ai/tools/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <re2/re2.h>

#include "ai/tools/glob.h"
#include "ai/tools/paths.h"
#include "ai/tools/read_file.h"
#include "ai/tools/walk.h"
#include "core/utf8.h"

namespace ai::tools {
namespace {

constexpr size_t kMaxCandidates = 20'000;
constexpr size_t kMaxFileBytes = size_t{2} << 20;
constexpr size_t kMaxResults = 120;
constexpr size_t kMaxShownChars = 200;
constexpr int64_t kMaxProgramBytes = int64_t{4} << 20;

re2::RE2::Options options_for(bool case_sensitive) {
  re2::RE2::Options options;
  options.set_case_sensitive(case_sensitive);
  options.set_max_mem(kMaxProgramBytes);
  options.set_log_errors(false);
  return options;
}

// True when the pattern may use something whose meaning differs between one line
// alone and a line inside the whole text (text anchors, any-byte, a flag group that
// could turn multi-line mode off), so it must be tried line by line.
bool needs_line_by_line(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      char next = pattern[i + 1];
      if (next == 'A' || next == 'z' || next == 'C') return true;
      ++i;
    } else if (pattern[i] == '(' && pattern[i + 1] == '?') {
      for (size_t k = i + 2; k < pattern.size() && pattern[k] != ')' && pattern[k] != ':'; ++k)
        if (pattern[k] == 'm') return true;
    }
  }
  return false;
}

// `text` with every "\r\n" turned into "\n", so each line reads as split_lines gives it.
std::string_view without_crlf(std::string_view text, std::string& buffer) {
  if (text.find("\r\n") == std::string_view::npos) return text;
  buffer.clear();
  buffer.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) buffer += text[i];
  return buffer;
}

// The matcher of one search: the expression for single lines and, where it means the
// same, a multi-line form that finds matching lines in a whole file at once.
class LineMatcher {
 public:
  LineMatcher(std::unique_ptr<re2::RE2> line, std::unique_ptr<re2::RE2> text)
      : line_(std::move(line)), text_(std::move(text)) {}

  // Calls `found(number, line)` for each matching line of `text` until it returns
  // false; `buffer` is room for a copy of the text.
  template <class Found>
  void each_match(std::string_view text, std::string& buffer, Found&& found) const {
    if (text_) {
      scan_text(without_crlf(text, buffer), found);
      return;
    }
    uint64_t number = 0;
    for (std::string_view line : split_lines(text)) {
      ++number;
      if (re2::RE2::PartialMatch(line, *line_) && !found(number, line)) return;
    }
  }

 private:
  // `text` holds no "\r\n", so its lines read as split_lines gives them.
  template <class Found>
  void scan_text(std::string_view text, Found& found) const {
    const bool phantom_end = text.empty() || text.back() == '\n';
    size_t pos = 0;
    uint64_t number = 1;
    re2::StringPiece match;
    while (pos <= text.size() &&
           text_->Match(text, pos, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
      size_t at = static_cast<size_t>(match.data() - text.data());
      if (at == text.size() && phantom_end) return;
      size_t line_start = pos;
      for (const char* p = text.data() + pos;
           (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + at - p)));
           ++p) {
        ++number;
        line_start = static_cast<size_t>(p - text.data()) + 1;
      }
      size_t line_end = text.find('\n', at);
      if (line_end == std::string_view::npos) line_end = text.size();
      if (!found(number, text.substr(line_start, line_end - line_start))) return;
      pos = line_end + 1;
      ++number;
    }
  }

  std::unique_ptr<re2::RE2> line_;
  std::unique_ptr<re2::RE2> text_;
};

// Reads a regular file of at most 2 MiB that is valid UTF-8 into `into`.
bool read_searchable(const std::string& path, std::string& into) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<size_t>(st.st_size) <= kMaxFileBytes;
  into.clear();
  if (ok) {
    into.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < into.size()) {
      ssize_t n = ::read(fd, into.data() + got, into.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += static_cast<size_t>(n);
    }
    into.resize(got);
    ok = ok && got <= kMaxFileBytes;
  }
  ::close(fd);
  return ok && utf8::is_valid(into);
}

std::string result_line(const std::string& display, uint64_t number, std::string_view line) {
  std::string_view shown = utf8::trim(line);
  shown = shown.substr(0, utf8::prefix_of_chars(shown, kMaxShownChars));
  std::string out = display;
  out += ':';
  out += std::to_string(number);
  out += ": ";
  out += shown;
  return out;
}

}  // namespace

Result<std::string> search(const std::filesystem::path& root, std::string_view pattern,
                           std::optional<std::string_view> path,
                           std::optional<std::string_view> glob, bool case_sensitive) {
  auto line_expr = std::make_unique<re2::RE2>(pattern, options_for(case_sensitive));
  if (!line_expr->ok()) return err("Invalid pattern: " + line_expr->error());
  std::optional<Glob> only;
  if (glob && !utf8::trim(*glob).empty()) {
    auto compiled = glob_regex(*glob);
    if (!compiled) return compiled.error();
    only = std::move(compiled).value();
  }
  std::filesystem::path start = canonical_root(root);
  if (path && !utf8::trim(*path).empty()) {
    auto resolved = resolve_path(root, *path);
    if (!resolved) return resolved.error();
    start = *resolved;
  }

  std::unique_ptr<re2::RE2> text_expr;
  if (!needs_line_by_line(pattern)) {
    re2::RE2::Options options = options_for(case_sensitive);
    options.set_never_nl(true);
    text_expr = std::make_unique<re2::RE2>("(?m)(?:" + std::string(pattern) + ")", options);
    if (!text_expr->ok()) text_expr.reset();
  }
  const LineMatcher matcher(std::move(line_expr), std::move(text_expr));

  ProjectWalk walk(root, start);
  std::string out;
  size_t results = 0;
  std::string content, normalised;
  for (size_t count = 0; count < kMaxCandidates && results < kMaxResults; ++count) {
    std::optional<WalkEntry> entry = walk.next();
    if (!entry) break;
    if (only && !only->matches(entry->display)) continue;
    if (!read_searchable(entry->path, content)) continue;
    matcher.each_match(content, normalised,
                       [&](uint64_t number, std::string_view line) {
                         if (!out.empty()) out += '\n';
                         out += result_line(entry->display, number, line);
                         return ++results < kMaxResults;
                       });
  }
  if (results == 0) return std::string("No matches.");
  if (results == kMaxResults)
    out += "\n… stopped after " + std::to_string(kMaxResults) +
           " matches; narrow the pattern or path.";
  return out;
}

}  // namespace ai::tools
