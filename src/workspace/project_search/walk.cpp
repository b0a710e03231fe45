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
    if (ascii_query_) {
      const size_t before = matches_.size();
      bool high = false;
      ascii_lines(path, label, text, 0, 0, text.size(), &high);
      if (!high) return;
      // A byte outside ASCII: lower-casing its line may make a match the bytes do not
      // show, or move one, and the text must be UTF-8 at all.
      matches_.erase(matches_.begin() + static_cast<std::ptrdiff_t>(before), matches_.end());
    } else if (is_ascii(text)) {
      return;  // lower-cased ASCII text holds no other character
    }
    if (text::is_valid_utf8(text)) mixed_file(path, label, text);
  }

 private:
  void add(const std::string& path, std::string_view label, std::string_view line, size_t index,
           size_t column) {
    matches_.push_back(
        SearchMatch{gui::SharedString(label),
                    gui::SharedString(text::take_chars(text::trim_start(line), kPreviewChars)),
                    fs::path(path), static_cast<uint32_t>(index), static_cast<uint32_t>(column)});
  }

  // Lower-casing ASCII keeps every offset, so lines of ASCII are searched at once with the
  // letters folded, and only the lines holding an occurrence are looked at: those of
  // [from, to), two line starts (or `to` the text's end), the first numbered `index`. With
  // `high` it stops once a byte outside ASCII turns up among those it passed (then true).
  void ascii_lines(const std::string& path, std::string_view label, std::string_view text,
                   size_t index, size_t from, size_t to, bool* high) {
    const std::string_view lines = text.substr(0, to);
    // `line` is the number of the line that holds `counted_to`.
    size_t line = index, counted_to = from;
    while (!full()) {
      const size_t at = high ? finder_.find(lines, from, *high) : finder_.find(lines, from);
      if (at == std::string_view::npos || (high && *high)) return;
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
      // The rest of the line, which the finder did not read, is ASCII too.
      if (high && ai::tools::next_non_ascii(text.substr(0, end), at) != std::string_view::npos) {
        *high = true;
        return;
      }
      add(path, label, text.substr(start, content_end - start), line, at - start);
      if (!broken) return;
      ++line;
      counted_to = from = end + 1;
    }
  }

  // The runs of ASCII lines go to `ascii_lines`; each other line is lower-cased.
  void mixed_file(const std::string& path, std::string_view label, std::string_view text) {
    size_t from = 0, index = 0;
    while (!full()) {
      const size_t other = ai::tools::next_non_ascii(text, from);
      const size_t start = other == std::string_view::npos ? text.size()
                           : other == 0                    ? 0
                                                           : text.rfind('\n', other - 1) + 1;
      if (ascii_query_) ascii_lines(path, label, text, index, from, start, nullptr);
      if (other == std::string_view::npos || full()) return;
      index += line_breaks(text.substr(from, start - from));
      size_t end = text.find('\n', other);
      const bool last = end == std::string_view::npos;
      if (last) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      lowered_match(path, label, line, index);
      if (last) return;
      ++index;
      from = end + 1;
    }
  }

  void lowered_match(const std::string& path, std::string_view label, std::string_view line,
                     size_t index) {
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
      std::optional<std::string> target;
      if (entry.kind == Kind::Link) {
        target = link_inside(path, canonical_root);
        if (!target) continue;
      }
      const platform::SmallRead read =
          platform::read_small_file(target ? *target : path, kMaxSearchedFileBytes, text);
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
