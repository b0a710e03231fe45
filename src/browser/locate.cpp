/*
 * Works out which source line an element picked on a web page most likely came from.
 * `locate_element` first goes through the element's source hints: each is stripped to a plain
 * path, resolved to a file, and the first one that resolves settles the answer. When none does,
 * the project's web sources are walked, every line of a file is scored against the element's text,
 * id, classes, attributes and tag, and the best total wins. Nothing is kept between calls, so each
 * one reads the disk afresh.
 */
#include "browser/locate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace browser::locate {

namespace fs = std::filesystem;

namespace {

// 1 MiB (1,048,576 bytes); a file of exactly this size is already left out.
constexpr uint64_t kMaxWebSource = uint64_t{1} << 20;
// In bytes. One longer line makes `best_line` give up on the whole file, not just skip that line.
constexpr size_t kMaxLine = 2000;
// Counts the files handed to the scorer, including those that turn out unreadable or not UTF-8.
constexpr int kMaxScoredFiles = 20000;

// Lower case and without the dot, the form in which the walk compares them.
constexpr std::array<std::string_view, 22> kWebExtensions = {
    "js",  "ts",  "md",  "py",  "htm", "jsx",  "tsx",  "mjs",   "vue",    "mdx",    "erb",
    "php", "hbs", "ejs", "pug", "njk", "html", "twig", "astro", "svelte", "liquid", "handlebars"};

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

std::string_view trim(std::string_view s) {
  return text::trim(s);
}

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether `p` (links resolved) lies inside `root`.
bool inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  const fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  const fs::path c = fs::weakly_canonical(p, ec);
  if (ec) return false;
  // Compares whole path components, so "/a/proj2" is not inside "/a/proj" although the text begins
  // the same. The root counts as inside itself.
  auto [end, _] = std::mismatch(r.begin(), r.end(), c.begin(), c.end());
  return end == r.end();
}

bool is_file_inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && inside(root, p);
}

// A hint's file without its dev-server dressing; empty when it should be passed over.
std::string clean_hint(std::string_view file, std::string_view origin) {
  std::string_view t = trim(file);
  if (!origin.empty() && starts_with(t, origin)) t.remove_prefix(origin.size());
  if (starts_with(t, "webpack-internal://")) t.remove_prefix(19);
  if (starts_with(t, "file://")) t.remove_prefix(7);
  if (t.size() >= 2 && starts_with(t, "/(")) {
    if (size_t close = t.find(")/", 1); close != std::string_view::npos) t.remove_prefix(close + 2);
  }
  t = t.substr(0, t.find_first_of("?#"));
  // The slash after "/@fs" stays, so "/@fs/home/lib/a.ts" becomes an absolute path and
  // `resolve_hint` treats it as one.
  if (t.size() >= 4 && starts_with(t, "/@fs")) t.remove_prefix(4);
  while (starts_with(t, "./")) t.remove_prefix(2);
  if (t.empty() || t.find("node_modules") != std::string_view::npos) return {};
  return std::string(t);
}

// Empty parts from doubled or trailing slashes are dropped: "a//b/" gives "a" and "b".
std::vector<std::string> segments_of(std::string_view rest) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = std::min(rest.find('/', start), rest.size());
    if (end > start) out.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The file a cleaned hint names, if any. An absolute path names the file it names, in
// the project or not (a monorepo's dev server serves its sibling packages through
// "/@fs/"); the other forms stay inside the project.
std::optional<fs::path> resolve_hint(const fs::path& root, const std::string& cleaned) {
  std::error_code ec;
  if (!cleaned.empty() && cleaned[0] == '/' && fs::is_regular_file(cleaned, ec))
    return fs::path(cleaned);
  std::string_view rest = cleaned;
  while (starts_with(rest, "/")) rest.remove_prefix(1);
  // A path starting with "/" that names no file on disk is tried again here as relative to the
  // root. The ".." parts are folded first, and the result counts only if it is still inside.
  const fs::path joined = (root / fs::path(std::string(rest))).lexically_normal();
  if (is_file_inside(root, joined)) return joined;
  const std::vector<std::string> segments = segments_of(rest);
  if (segments.empty()) return std::nullopt;
  std::optional<fs::path> found;
  // Last resort: the first walked file whose path ends in the same components. "src/App.tsx"
  // matches "packages/web/src/App.tsx". Returning true keeps the walk going, false stops it.
  walk_web_sources(root, [&](const fs::path& p) {
    std::vector<std::string> parts;
    for (const auto& part : p) parts.push_back(part.string());
    // Must precede the comparison, which would otherwise start before the beginning of `parts`.
    if (parts.size() < segments.size()) return true;
    if (!std::equal(segments.begin(), segments.end(), parts.end() - segments.size())) return true;
    found = p;
    return false;
  });
  return found;
}

// Hyphen and underscore belong to a word, so class "btn" is not found within "btn-primary".
bool word_char(char32_t c) {
  return c == '-' || c == '_' || text::is_alphabetic(c) || text::is_numeric(c);
}

// Counts whole-word class names found in the line.
int class_count(std::string_view line, const std::vector<std::string>& classes) {
  // Each listed name adds at most one, however often it occurs: "btn" and "card" against
  // `class="btn btn card"` give 2.
  int count = 0;
  for (const std::string& name : classes) {
    if (name.empty()) continue;
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
      const bool before = at > 0 && word_char(text::decode_before(line, at).code_point);
      const size_t after_at = at + name.size();
      const bool after =
          after_at < line.size() && word_char(text::decode_at(line, after_at).code_point);
      if (!before && !after) {
        ++count;
        break;
      }
    }
  }
  return count;
}

std::optional<size_t> tag_at(std::string_view line, const std::string& tag) {
  const std::string open = "<" + tag;
  for (size_t at = line.find(open); at != std::string_view::npos; at = line.find(open, at + 1)) {
    const size_t next = at + open.size();
    // A tag name at the end of the line counts, as when its attributes follow on the next lines.
    // Otherwise the next character decides, which keeps "<a" from matching "<article".
    if (next >= line.size()) return at;
    const char32_t c = text::decode_at(line, next).code_point;
    if (c == '/' || c == '>' || text::is_white_space(c)) return at;
  }
  return std::nullopt;
}

// The score of one line and the smallest position of what matched.
std::pair<int32_t, size_t> score_line(std::string_view line, const Picked& p) {
  // The points add up. For text "Save", id "save", class "btn" and tag "button", the line `<button
  // class="btn" id="save">Save</button>` gets 10 + 9 + 2 + 2 = 23, at position 0 because the tag
  // matched first.
  int32_t score = 0;
  size_t first = line.size();
  auto note = [&](size_t at, int32_t points) {
    score += points;
    first = std::min(first, at);
  };
  const std::string_view text = trim(p.text);
  if (text::char_count(text) >= 2) {
    if (size_t at = line.find(text); at != std::string_view::npos) {
      note(at, 10);
    } else if (text::char_count(text) >= 41) {
      if (size_t at2 = line.find(text::take_chars(text, 40)); at2 != std::string_view::npos)
        note(at2, 7);
    }
  }
  if (!p.id.empty()) {
    for (const std::string& form :
         {"id=\"" + p.id + "\"", "id='" + p.id + "'", "id={\"" + p.id + "\"}"}) {
      if (size_t at = line.find(form); at != std::string_view::npos) {
        note(at, 9);
        break;
      }
    }
  }
  if (size_t at = line.find("class"); at != std::string_view::npos) {
    // Two points per class, at most 8, so five matching classes give 8 and not 10. The position
    // noted is that of the word "class", not of a name.
    if (int c = class_count(line, p.classes); c > 0) note(at, std::min(2 * c, 8));
  }
  for (const auto& [name, value] : p.attrs)
    if (text::char_count(value) >= 3)
      if (size_t at = line.find(value); at != std::string_view::npos) note(at, 6);
  if (!p.tag.empty())
    if (auto at = tag_at(line, p.tag)) note(*at, 2);
  return {score, first};
}

bool defines_component(std::string_view text, const std::string& n) {
  for (const std::string& form :
       {"function " + n + "(", "function " + n + " (", "const " + n + " =", "class " + n + " ",
        "name: '" + n + "'", "name: \"" + n + "\""})
    if (text.find(form) != std::string_view::npos) return true;
  return false;
}

// The values are unsigned, so the smaller is always subtracted to avoid wrapping.
uint64_t distance(uint64_t a, uint64_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

std::optional<LineMatch> best_line(std::string_view text, const Picked& picked, bool prefer_near,
                                   uint64_t near) {
  std::optional<LineMatch> best;
  uint64_t number = 0;
  size_t start = 0;
  while (start < text.size() || (start == text.size() && number == 0)) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    ++number;
    if (line.size() > kMaxLine) return std::nullopt;
    auto [score, at] = score_line(line, picked);
    // A tag with one class (2 + 2) is too weak to count; a tag with two classes (2 + 4) is enough.
    if (score <= 4) continue;
    // Line and column count from 1, and the column is in characters, not bytes.
    LineMatch m{number, text::char_count(line.substr(0, at)) + 1, score};
    const bool better = !best || score > best->score ||
                        (score == best->score && prefer_near &&
                         distance(number, near) < distance(best->line, near));
    if (better) best = m;
  }
  return best;
}

// Depth first with an explicit stack: a folder's own files are visited before its subfolders, and
// the subfolders are taken from last name to first. The walk ends as soon as `visit` returns
// false.
void walk_web_sources(const fs::path& root, const std::function<bool(const fs::path&)>& visit) {
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(*it);
    // A listing that fails partway drops the whole folder, including the entries already read.
    if (ec) continue;
    // Sorting makes the visiting order independent of the file system's, so ties between files
    // fall the same way each time.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.path().filename().string() < b.path().filename().string();
    });
    for (const auto& entry : entries) {
      const std::string name = entry.path().filename().string();
      std::error_code e2;
      // Leaving out linked folders also keeps a link to a parent folder from making the walk
      // endless.
      if (entry.is_directory(e2) && !entry.is_symlink(e2)) {
        static constexpr std::array<std::string_view, 5> skipped = {"dist", "build", "target",
                                                                    "coverage", "node_modules"};
        if (name[0] != '.' && std::find(skipped.begin(), skipped.end(), name) == skipped.end())
          stack.push_back(entry.path());
        continue;
      }
      if (entry.is_directory(e2)) continue;  // a link to a folder is never entered
      const std::string ext = core::ascii_lower(entry.path().extension().string());
      if (ext.empty()) continue;
      if (std::find(kWebExtensions.begin(), kWebExtensions.end(), ext.substr(1)) ==
          kWebExtensions.end())
        continue;
      if (!entry.is_regular_file(e2) || name.find(".min.") != std::string::npos) continue;
      if (entry.file_size(e2) >= kMaxWebSource || e2) continue;
      // A link may point anywhere; its target must stay inside the project.
      if (entry.is_symlink(e2) && !inside(root, entry.path())) continue;
      if (!visit(entry.path())) return;
    }
  }
}

std::optional<ElementLocation> locate_element(const fs::path& root, const Picked& picked) {
  for (const Source& hint : picked.sources) {
    const std::string cleaned = clean_hint(hint.file, picked.origin);
    if (cleaned.empty()) continue;
    auto file = resolve_hint(root, cleaned);
    if (!file) continue;
    // An exact hint with a line is used without reading the file; zeros are raised to 1.
    if (hint.exact && hint.line)
      return ElementLocation{*file, std::max<uint64_t>(*hint.line, 1),
                             std::max<uint64_t>(hint.column.value_or(1), 1)};
    const std::string text = read_file(*file).value_or("");
    // The hinted line only breaks ties here; a better score elsewhere in the file wins.
    if (auto m = best_line(text, picked, hint.line.has_value(), hint.line.value_or(0)))
      return ElementLocation{*file, m->line, m->column};
    return ElementLocation{*file, std::max<uint64_t>(hint.line.value_or(1), 1), 1};
  }
  int offered = 0;
  std::optional<std::pair<int32_t, ElementLocation>> best;
  walk_web_sources(root, [&](const fs::path& p) {
    if (++offered > kMaxScoredFiles) return false;
    auto text = read_file(p);
    // The scorer decodes characters, so a file that is not valid UTF-8 is passed over.
    if (!text || !text::is_valid_utf8(*text)) return true;
    auto m = best_line(*text, picked, false, 0);
    if (!m) return true;
    int32_t score = m->score;
    // Only the first two components are considered, and the bonus is given once. It lifts a line
    // scoring 10 to 14, past a 12 elsewhere, but cannot bring in a file without a match of its
    // own.
    for (size_t i = 0; i < std::min<size_t>(2, picked.components.size()); ++i) {
      const std::string& n = picked.components[i];
      if (n.size() < 2) continue;
      if (defines_component(*text, n)) {
        score += 4;
        break;
      }
    }
    // Strictly greater, so on a tie the file visited first is kept.
    if (!best || score > best->first) best = {score, ElementLocation{p, m->line, m->column}};
    return true;
  });
  if (best) return best->second;
  return std::nullopt;
}

}  // namespace browser::locate
