#include "workspace/project_search/walk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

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

// Lower-cases the ASCII letters of `text` into `out`; true when every byte was ASCII.
bool ascii_lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  unsigned char high = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    high |= c;
    out[i] = static_cast<char>(c + (static_cast<unsigned>(c - 'A') < 26u ? 32 : 0));
  }
  return (high & 0x80) == 0;
}

// How common a byte is in source text, roughly; the search looks for the rarest byte of
// the query first, as most of the text then passes by at memchr's speed.
int commonness(unsigned char c) {
  static constexpr std::string_view kByFrequency = " etaoinsrlcdhupmf_g.ybw,()v;=k\"/x*-j{}q<>z";
  const size_t at = kByFrequency.find(static_cast<char>(c));
  return at == std::string_view::npos ? -1 : static_cast<int>(kByFrequency.size() - at);
}

size_t rarest_byte(std::string_view query) {
  size_t best = 0;
  for (size_t i = 1; i < query.size(); ++i)
    if (commonness(static_cast<unsigned char>(query[i])) <
        commonness(static_cast<unsigned char>(query[best])))
      best = i;
  return best;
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
      : query_(std::move(query)), rare_(rarest_byte(query_)), max_(max) {}

  bool full() const { return matches_.size() >= max_; }
  std::vector<SearchMatch> take() { return std::move(matches_); }

  void file(const std::string& path, std::string_view label, std::string_view text) {
    // One pass lower-cases and tells whether offsets survive lower-casing.
    if (ascii_lower_into(text, lowered_)) {
      ascii_file(path, label, text);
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

  // Lower-casing ASCII keeps every offset, so the whole file is searched at once and
  // only the lines holding an occurrence are looked at.
  // `lowered_` holds the lower-cased text.
  void ascii_file(const std::string& path, std::string_view label, std::string_view text) {
    const std::string_view low(lowered_);
    // `line` is the number of line breaks before `counted_to`.
    size_t from = 0, line = 0, counted_to = 0;
    while (!full()) {
      const size_t at = find(low, from);
      if (at == std::string_view::npos) return;
      line += static_cast<size_t>(std::count(low.begin() + static_cast<ptrdiff_t>(counted_to),
                                             low.begin() + static_cast<ptrdiff_t>(at), '\n'));
      counted_to = at;
      const size_t start = at == 0 ? 0 : low.rfind('\n', at - 1) + 1;
      const size_t end = std::min(low.find('\n', at), low.size());
      const bool broken = end < low.size();
      const size_t content_end = broken && end > start && low[end - 1] == '\r' ? end - 1 : end;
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
    if (line.size() < query_.size() && is_ascii(line)) return;
    if (is_ascii(line)) {
      ascii_lower_into(line, lowered_);
    } else {
      lowered_ = text::to_lower(line);
    }
    const size_t at = lowered_.find(query_);
    if (at == std::string::npos) return;
    add(path, label, line, index, lowered_.size() == line.size() ? at : 0);
  }

  // The first occurrence of the query in `low` at or after `from`.
  size_t find(std::string_view low, size_t from) const {
    const char rare = query_[rare_];
    for (size_t probe = from + rare_; probe < low.size();) {
      const void* hit = std::memchr(low.data() + probe, rare, low.size() - probe);
      if (!hit) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - low.data()) - rare_;
      if (at + query_.size() <= low.size() &&
          std::memcmp(low.data() + at, query_.data(), query_.size()) == 0)
        return at;
      probe = at + rare_ + 1;
    }
    return std::string_view::npos;
  }

  std::string query_;
  size_t rare_;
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

std::vector<SearchMatch> walk_files(const fs::path& root, std::string_view query,
                                    size_t max_matches, const std::atomic<bool>* stop) {
  std::string lower = text::to_lower(query);
  // Lines never hold a line break, so such a query matches nothing.
  if (lower.empty() || max_matches == 0 || lower.find('\n') != std::string::npos) return {};
  Search search(std::move(lower), max_matches);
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
      if (++files > kMaxWalkedFiles) return search.take();
      std::string readable = path;
      if (entry.kind == Kind::Link) {
        std::optional<std::string> target = link_inside(path, canonical_root);
        if (!target) continue;
        readable = std::move(*target);
      }
      if (!platform::read_small_file(readable, kMaxSearchedFileBytes, text)) continue;
      search.file(path, std::string_view(path).substr(label_from), text);
      if (search.full()) return search.take();
    }
  }
  return search.take();
}

std::vector<fs::path> matched_files(const std::vector<SearchMatch>& matches) {
  std::vector<fs::path> files;
  for (const SearchMatch& m : matches)
    if (files.empty() || files.back() != m.path) files.push_back(m.path);
  return files;
}

}  // namespace workspace::project_search
