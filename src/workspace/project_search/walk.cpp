#include "workspace/project_search/walk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "ai/tools/line_matcher.h"
#include "ai/tools/project_paths.h"
#include "platform/listing.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace::project_search {
namespace {

namespace fs = std::filesystem;

bool skipped_folder(std::string_view name) {
  return name.front() == '.' || name == "dist" || name == "target" || name == "node_modules";
}

// Eight bytes at a time: true when no byte has its high bit set.
bool is_ascii(std::string_view text) {
  size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ull) == 0;
}

using Kind = platform::ListedEntry::Kind;

// The entries of a folder sorted by their name bytes.
std::vector<platform::ListedEntry> list_sorted(const std::string& folder) {
  std::vector<platform::ListedEntry> entries = platform::list_folder(folder);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

// The search of one walk: the query, the limit and the matches so far.
class Search {
 public:
  Search(std::string query, size_t max)
      : query_(std::move(query)),
        ascii_query_(is_ascii(query_)),
        finder_(ai::tools::LiteralFinder::for_text(query_, true)),
        max_(max) {}

  bool full() const { return matches_.size() >= max_; }
  std::vector<SearchMatch> take() { return std::move(matches_); }

  void file(const std::string& path, std::string_view label, std::string_view text) {
    if (is_ascii(text)) {
      // Lower-cased ASCII text holds no other character, so only an ASCII query can match.
      if (ascii_query_) ascii_file(path, label, text);
    } else if (text::is_valid_utf8(text)) {
      mixed_file(path, label, text);
    }
  }

 private:
  void add(const std::string& path, std::string_view label, std::string_view line, size_t index,
           size_t column) {
    matches_.push_back(
        SearchMatch{gui::SharedString(label),
                    gui::SharedString(text::take_chars(text::trim_start(line), kPreviewChars)),
                    fs::path(path), static_cast<uint32_t>(index), static_cast<uint32_t>(column)});
  }

  // Lower-casing ASCII keeps every offset, so the whole file is searched at once with
  // the letters folded, and only the lines holding an occurrence are looked at.
  void ascii_file(const std::string& path, std::string_view label, std::string_view text) {
    // `line` is the number of line breaks before `counted_to`.
    size_t from = 0, line = 0, counted_to = 0;
    while (!full()) {
      const size_t at = finder_.find(text, from);
      if (at == std::string_view::npos) return;
      line += line_breaks(text.substr(counted_to, at - counted_to));
      counted_to = at;
      const size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
      const size_t end = std::min(text.find('\n', at), text.size());
      const bool broken = end < text.size();
      const size_t content_end = broken && end > start && text[end - 1] == '\r' ? end - 1 : end;
      if (at + query_.size() > content_end) {
        // The occurrence runs into the line's "\r"; a later one in the line may not.
        from = at + 1;
        continue;
      }
      add(path, label, text.substr(start, content_end - start), line, at - start);
      if (!broken) return;
      ++line;
      counted_to = from = end + 1;
    }
  }

  void mixed_file(const std::string& path, std::string_view label, std::string_view text) {
    size_t index = 0;
    for (size_t start = 0; start <= text.size() && !full(); ++index) {
      size_t end = text.find('\n', start);
      const bool last = end == std::string_view::npos;
      if (last) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      line_match(path, label, line, index);
      if (last) break;
      start = end + 1;
    }
  }

  void line_match(const std::string& path, std::string_view label, std::string_view line,
                  size_t index) {
    if (is_ascii(line)) {
      const size_t at = ascii_query_ ? finder_.find(line, 0) : std::string_view::npos;
      if (at != std::string_view::npos) add(path, label, line, index, at);
      return;
    }
    lowered_ = text::to_lower(line);
    const size_t at = lowered_.find(query_);
    if (at == std::string::npos) return;
    add(path, label, line, index, lowered_.size() == line.size() ? at : 0);
  }

  static size_t line_breaks(std::string_view text) {
    size_t n = 0;
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
      ++n;
    return n;
  }

  std::string query_;
  bool ascii_query_;
  ai::tools::LiteralFinder finder_;  // the lower-cased query, ASCII letters folded
  size_t max_;
  std::vector<SearchMatch> matches_;
  std::string lowered_;
};

// A link's target when it lies inside the root; none otherwise.
std::optional<std::string> link_inside(const std::string& link, const fs::path& canonical_root) {
  std::optional<fs::path> target = ai::tools::resolve_links(link);
  if (!target || !ai::tools::path_within(*target, canonical_root)) return std::nullopt;
  return target->native();
}

}  // namespace

WalkResult walk_files(const fs::path& root, std::string_view query, size_t max_matches,
                      const std::atomic<bool>* stop) {
  std::string lower = text::to_lower(query);
  // Lines never hold a line break, so such a query matches nothing.
  if (lower.empty() || max_matches == 0 || lower.find('\n') != std::string::npos) return {};
  Search search(std::move(lower), max_matches);
  WalkCoverage coverage;
  const auto done = [&] { return WalkResult{search.take(), coverage}; };
  const fs::path canonical_root = ai::tools::canonical_root(root);
  std::string base = root.native();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const size_t label_from = base == "/" ? 1 : base.size() + 1;
  std::vector<std::string> stack{base};
  std::string text;
  size_t files = 0;
  while (!stack.empty()) {
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    if (stop && stop->load(std::memory_order_relaxed)) return {};
    for (const platform::ListedEntry& entry : list_sorted(folder)) {
      std::string path = folder == "/" ? "/" + entry.name : folder + "/" + entry.name;
      if (entry.kind == Kind::Directory) {
        if (!skipped_folder(entry.name)) stack.push_back(std::move(path));
        continue;
      }
      if (entry.kind == Kind::Other) continue;  // FIFOs, sockets, devices
      if (++files > kMaxWalkedFiles) {
        coverage.stopped_at_file_limit = true;
        return done();
      }
      std::string readable = path;
      if (entry.kind == Kind::Link) {
        std::optional<std::string> target = link_inside(path, canonical_root);
        if (!target) continue;
        readable = std::move(*target);
      }
      const platform::SmallRead read =
          platform::read_small_file(readable, kMaxSearchedFileBytes, text);
      if (read == platform::SmallRead::TooLarge) ++coverage.too_large_files;
      if (read != platform::SmallRead::Read) continue;
      search.file(path, std::string_view(path).substr(label_from), text);
      if (search.full()) return done();
    }
  }
  return done();
}

std::vector<fs::path> matched_files(const std::vector<SearchMatch>& matches) {
  std::vector<fs::path> files;
  for (const SearchMatch& m : matches)
    if (files.empty() || files.back() != m.path) files.push_back(m.path);
  return files;
}

}  // namespace workspace::project_search
