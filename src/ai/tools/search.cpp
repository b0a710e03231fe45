#include "ai/tools/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/tools/glob.h"
#include "ai/tools/line_matcher.h"
#include "ai/tools/project_paths.h"
#include "ai/tools/walk.h"
#include "git/secrets.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::tools {
namespace {

constexpr size_t kMaxCandidates = 20'000;
constexpr size_t kMaxFileBytes = size_t{2} << 20;
constexpr size_t kMaxResults = 120;
constexpr size_t kMaxShownChars = 200;

// A reusable buffer that holds one file's bytes.
class FileBuffer {
 public:
  // Reads a regular file of at most 2 MiB; false for anything else.
  bool read(const std::string& path) {
    size_ = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<size_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
      // One byte of room tells a file that grew since the look above.
      reserve(static_cast<size_t>(st.st_size) + 1);
      while (ok && size_ < capacity_) {
        ssize_t n = ::read(fd, data_.get() + size_, capacity_ - size_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ok = n == 0;
          break;
        }
        size_ += static_cast<size_t>(n);
      }
      ok = ok && size_ <= kMaxFileBytes;
    }
    ::close(fd);
    return ok;
  }
  std::string_view text() const { return {data_.get(), size_}; }

 private:
  void reserve(size_t bytes) {
    if (bytes <= capacity_) return;
    data_ = std::make_unique<char[]>(bytes);
    capacity_ = bytes;
  }
  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

std::string result_line(const std::string& display, uint64_t number, std::string_view line) {
  std::string_view shown = ::text::trim(line);
  shown = shown.substr(0, ::text::prefix_of_chars(shown, kMaxShownChars));
  std::string out = display;
  out += ':';
  out += std::to_string(number);
  out += ": ";
  out += shown;
  return out;
}

// Names shown in the line about the files left out.
constexpr size_t kMaxWithheldNames = 20;

// The line that says which matching files were left out, as they may hold secrets.
std::string withheld_line(const std::vector<std::string>& names, size_t count) {
  std::string line = "(Left out of the results, as they may hold secrets: ";
  for (size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + names[i];
  if (count > names.size()) line += " and " + std::to_string(count - names.size()) + " more";
  return line + ".)";
}

}  // namespace

Result<std::string> search(const std::filesystem::path& root, std::string_view pattern,
                           std::optional<std::string_view> path,
                           std::optional<std::string_view> glob, bool case_sensitive) {
  auto matcher = LineMatcher::compile(pattern, case_sensitive);
  if (!matcher) return matcher.error();
  std::optional<Glob> only;
  if (glob && !::text::trim(*glob).empty()) {
    auto compiled = glob_regex(*glob);
    if (!compiled) return compiled.error();
    only = std::move(compiled).value();
  }
  auto start = walk_start(root, path);
  if (!start) return start.error();

  ProjectWalk walk(root, *start);
  std::string out;
  size_t results = 0;
  FileBuffer file;
  std::vector<std::string> withheld;
  size_t withheld_count = 0;
  for (size_t count = 0; count < kMaxCandidates && results < kMaxResults; ++count) {
    std::optional<WalkEntry> entry = walk.next();
    if (!entry) break;
    if (only && !only->matches(entry->display)) continue;
    if (!file.read(entry->path)) continue;
    // Only a file with a match needs the looks at its secrets and its encoding: others
    // add nothing. A likely secret's lines would reach the model unasked; its name alone
    // says where to look.
    std::optional<bool> secret;
    std::optional<bool> text_file;
    matcher->each_match(file.text(), [&](uint64_t number, std::string_view line) {
      if (!secret) secret = git::may_hold_secrets(entry->display, file.text());
      if (*secret) return false;
      if (!text_file) text_file = ::text::is_valid_utf8(file.text());
      if (!*text_file) return false;
      if (!out.empty()) out += '\n';
      out += result_line(entry->display, number, line);
      return ++results < kMaxResults;
    });
    if (secret.value_or(false) && ++withheld_count <= kMaxWithheldNames)
      withheld.push_back(entry->display);
  }
  if (results == 0) out = "No matches.";
  if (results == kMaxResults)
    out += "\n… stopped after " + std::to_string(kMaxResults) +
           " matches; narrow the pattern or path.";
  if (withheld_count > 0) out += "\n" + withheld_line(withheld, withheld_count);
  return out;
}

}  // namespace ai::tools
