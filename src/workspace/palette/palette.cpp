/*
 * Builds the rows a palette shows for files, commands, locations, branches and line numbers, with
 * the texts around them. A project folder is first walked into an ordered, shared file list, which
 * a later call can reuse while the recorded folder stamps still hold. Typed text is then scored
 * against the candidates, the matches are sorted, and each becomes a PaletteRow whose payload says
 * what choosing it acts on. For files, cheap byte tests run before the fuzzy scorer and the
 * highlight ranges are computed last, because a list can be long and few rows are kept. Ranked
 * matches carry indexes, so the list that was ranked must be the one used to build the rows.
 */
#include "workspace/palette/palette.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "actions/commands.h"
#include "actions/palette_commands.h"
#include "core/ascii.h"
#include "git/age.h"
#include "platform/listing.h"
#include "text/fuzzy.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/shortcut_label.h"
#include "workspace/folders.h"

namespace workspace::palette {

namespace fs = std::filesystem;

namespace {

// Gives the byte offset of the last path component: "src/a.cpp" has its slash at 3 and yields 4,
// while "a.cpp" has none and yields 0.
size_t name_start(std::string_view relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Asked only about folders, so a dot file such as ".gitignore" is still listed while a dot folder
// is left out with everything below it.
bool skipped_folder(std::string_view name) {
  return name == "node_modules" || name == "target" || name == "dist" ||
         (!name.empty() && name.front() == '.');
}

// True unless an ASCII query is plainly no subsequence of an ASCII candidate, looking
// only as far as the matcher does (40 query characters, and `limit` candidate ones:
// 96 for the matcher itself); anything else is left to the matcher, so the results
// never differ.
bool may_match(std::string_view query, std::string_view candidate, size_t limit = 96) {
  const auto lower = [](unsigned char c) {
    return static_cast<unsigned char>(core::ascii_lower(static_cast<char>(c)));
  };
  // Bytes stand in for characters here. That holds for ASCII, and the first other byte met in the
  // loop ends the test with true.
  const size_t m = std::min<size_t>(query.size(), text::kQueryCut);
  const size_t n = std::min<size_t>(candidate.size(), limit);
  size_t q = 0;
  for (size_t i = 0; i < n && q < m; ++i) {
    const auto c = static_cast<unsigned char>(candidate[i]);
    const auto w = static_cast<unsigned char>(query[q]);
    // Case folding beyond ASCII cannot be judged byte by byte, so the matcher has to decide.
    if (c >= 0x80 || w >= 0x80) return true;
    if (lower(c) == lower(w)) ++q;
  }
  // The candidate ran out before the query did. A non-ASCII byte in the unmatched rest still
  // leaves the answer to the matcher; otherwise the query has failed, as "plx" does on "palette"
  // after matching "p" and "l".
  for (; q < m; ++q)
    if (static_cast<unsigned char>(query[q]) >= 0x80) return true;
  return q >= m;
}

std::optional<text::FuzzyMatch> quick_match(std::string_view query, std::string_view candidate) {
  if (!query.empty() && !may_match(query, candidate)) return std::nullopt;
  return text::fuzzy_match(query, candidate);
}

// Lets a query typed as separate words match as one subsequence: "pal cpp" becomes "palcpp". The
// original bytes are copied rather than re-encoded, so what is kept is exactly what was typed.
std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_at(text, i);
    if (!text::is_white_space(d.code_point)) out.append(text.substr(i, d.length));
    i += d.length;
  }
  return out;
}

PaletteRow file_row(const FileEntry& entry, std::vector<LabelRange> ranges = {}) {
  return PaletteRow{entry.relative, {}, std::move(ranges), palette_row::File{entry.path}};
}

// A number with an optional leading "+" that fits 64 bits, made zero-based.
std::optional<size_t> line_number(std::string_view part) {
  part = text::trim(part);
  // std::from_chars takes no leading plus, so one is dropped here. A second one makes the parse
  // fail.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The whole part must be consumed, so "12x" is refused rather than read as 12. A value too large
  // for 64 bits is refused through the error code.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  // Both "0" and "1" give the first line, which keeps the subtraction from wrapping below zero.
  return value == 0 ? 0 : static_cast<size_t>(value - 1);
}

std::string quoted_branch(std::string_view name) {
  return "Create branch \u201C" + std::string(name) + "\u201D";
}

}  // namespace

// Keeps the order of the action table. A command row later refers to its command by position in
// the returned list, so the list must not be reordered between building rows and running one.
std::vector<PaletteCommand> commands() {
  std::vector<PaletteCommand> out;
  for (const actions::Command& c : actions::commands())
    if (c.listed())
      out.push_back(PaletteCommand{c.details.label, c.action, c.details.needs_editor});
  return out;
}

// Works on the path text alone and does not touch the disk. With root "/a/b", "/a/b/c.txt" becomes
// "c.txt", while "/a/x" would become "../x" and so is shown in full.
std::string relative_text(const fs::path& path, const std::optional<fs::path>& root) {
  if (root) {
    const fs::path rel = path.lexically_relative(*root);
    if (!rel.empty() && *rel.begin() != "..") return text::to_utf8_lossy(rel.generic_string());
  }
  return text::to_utf8_lossy(path.generic_string());
}

namespace {

// The walk's record of one folder: its path, its text under the root ("" for the root,
// else ending in "/"), and its entries as found. An entry's key is its text in the
// relative path, with "/" after a folder's name, so that ordering the entries of every
// folder by key and reading the tree depth first gives the whole list in byte order.
struct WalkedFolder {
  struct Entry {
    // The trailing "/" matters to the order: file "a.c" must come before "a/x" because "." sorts
    // below "/", but a folder key of plain "a" would put the folder first.
    std::string key;
    std::string raw;      // the name on disk, when its text differs from it
    uint32_t folder = 0;  // the sub-folder's index, for a folder
    bool is_folder = false;
  };
  std::string path;
  std::string prefix;
  std::vector<Entry> entries;
};

// Adds `folder`'s settled stamp to `stamps`; a folder without one empties the record,
// and the rest of the walk keeps none.
void note_stamp(const std::string& folder,
                std::vector<std::pair<std::string, platform::FileStamp>>*& stamps) {
  if (std::optional<platform::FileStamp> stamp = settled_stamp(folder)) {
    stamps->emplace_back(folder, *stamp);
    return;
  }
  stamps->clear();
  // The pointer is the walk's own parameter, taken by reference, so clearing it turns off the
  // later `if (stamps)` steps as well. An empty record tells still_current that the list cannot be
  // reused.
  stamps = nullptr;
}

// Reads the tree; stops past `cap` files, the walk then `cut` and `found` kept at `cap`
// (a tree of exactly `cap` files is read whole). `found` gets (folder, entry) of each file in
// walk order; `stamps`, when given, each read folder's stamp, taken before it is read so
// that a change made meanwhile moves it, and is emptied when one is not settled.
std::vector<WalkedFolder> walk_tree(
    const fs::path& root, size_t cap, std::vector<std::pair<uint32_t, uint32_t>>& found, bool& cut,
    std::vector<std::pair<std::string, platform::FileStamp>>* stamps) {
  cut = false;
  using Kind = platform::ListedEntry::Kind;
  std::vector<WalkedFolder> folders;
  // The root is always folder 0, which is where list_files starts its own traversal.
  folders.push_back({root.native(), {}, {}});
  std::vector<uint32_t> stack{0};
  // An explicit stack replaces recursion, so depth is not bound by the call stack. The folder
  // found last is read first, which is why the walk order is not the final order.
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    if (stamps) note_stamp(folders[at].path, stamps);
    for (platform::ListedEntry& listed : platform::list_folder(folders[at].path)) {
      // Links are never followed nor listed, so the walk stays inside the root.
      if (listed.kind == Kind::Link || listed.kind == Kind::Other) continue;
      const bool is_folder = listed.kind == Kind::Directory;
      if (is_folder && skipped_folder(listed.name)) continue;
      WalkedFolder::Entry entry;
      if (text::is_valid_utf8(listed.name)) {
        entry.key = std::move(listed.name);
      } else {
        // Keeps both forms of a name that is not UTF-8: the readable text for display and
        // ordering, and the raw bytes to reach the entry on disk.
        entry.key = text::to_utf8_lossy(listed.name);
        entry.raw = std::move(listed.name);
      }
      entry.is_folder = is_folder;
      const auto index = static_cast<uint32_t>(folders[at].entries.size());
      if (is_folder) {
        const std::string& name = entry.raw.empty() ? entry.key : entry.raw;
        const std::string& parent = folders[at].path;
        // The separator is added only when needed, so a root of "/" gives "/src" and not "//src".
        std::string path =
            parent.empty() || parent.back() == '/' ? parent + name : parent + "/" + name;
        entry.folder = static_cast<uint32_t>(folders.size());
        // May reallocate `folders`, so `parent` must not be used after this line, and the current
        // folder is reached through `folders[at]` again.
        folders.push_back({std::move(path), folders[at].prefix + entry.key + "/", {}});
        stack.push_back(entry.folder);
        folders[at].entries.push_back(std::move(entry));
        // Added only now, since the path and the prefix above were built from the bare name and
        // supply their own separators.
        folders[at].entries.back().key += '/';
        continue;
      }
      // Tested when one more file turns up, not when the cap is reached, so a tree of exactly
      // `cap` files ends normally. The stamps go because a partial list must not be taken for a
      // current one.
      if (found.size() == cap) {
        cut = true;
        if (stamps) stamps->clear();
        return folders;
      }
      folders[at].entries.push_back(std::move(entry));
      found.emplace_back(at, index);
    }
  }
  return folders;
}

// The path uses the name as it is on disk and the relative text uses the readable one, so a file
// whose name is not UTF-8 can be displayed and still be opened.
FileEntry walked_file(const WalkedFolder& folder, const WalkedFolder::Entry& entry) {
  const std::string& name = entry.raw.empty() ? entry.key : entry.raw;
  const std::string& parent = folder.path;
  std::string path = parent.empty() || parent.back() == '/' ? parent + name : parent + "/" + name;
  return FileEntry{std::move(path), gui::SharedString(folder.prefix + entry.key)};
}

}  // namespace

namespace {

// Turns the walk into the final list. A whole tree comes out in byte order of the relative paths;
// a cut one stays in walk order.
std::vector<FileEntry> list_files(
    const fs::path& root, size_t cap,
    std::vector<std::pair<std::string, platform::FileStamp>>* stamps) {
  std::vector<std::pair<uint32_t, uint32_t>> found;
  bool cut = false;
  std::vector<WalkedFolder> folders = walk_tree(root, cap, found, cut, stamps);
  std::vector<FileEntry> out;
  out.reserve(found.size());
  // Has to come before the sorting below: `found` holds positions inside each folder's entries,
  // and sorting those would make them point at other files.
  if (cut) {
    for (const auto& [folder, entry] : found)
      out.push_back(walked_file(folders[folder], folders[folder].entries[entry]));
    return out;
  }
  // Two names with the same text (both not UTF-8) would put their folders' files in one
  // run; that rare tree is sorted as a whole instead.
  bool same_keys = false;
  // Only the entries inside a folder move. The folders keep their places, so the `folder` index in
  // each entry stays right.
  for (WalkedFolder& folder : folders) {
    auto& entries = folder.entries;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    for (size_t i = 1; i < entries.size() && !same_keys; ++i)
      same_keys = entries[i - 1].key == entries[i].key;
  }
  // Depth first in key order: (folder, next entry) pairs.
  std::vector<std::pair<uint32_t, size_t>> stack{{0, 0}};
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    const WalkedFolder& folder = folders[at];
    if (next == folder.entries.size()) {
      stack.pop_back();
      continue;
    }
    // `next` is advanced before anything is pushed, because a push may move the stack and leave
    // `at` and `next` dangling. The stored position is where this folder resumes once the
    // sub-folder is done.
    const WalkedFolder::Entry& entry = folder.entries[next++];
    if (entry.is_folder) {
      stack.emplace_back(entry.folder, 0);
    } else {
      out.push_back(walked_file(folder, entry));
    }
  }
  if (same_keys)
    std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) {
      return a.relative.view() < b.relative.view();
    });
  return out;
}

}  // namespace

std::vector<FileEntry> list_project_files(const fs::path& root, size_t cap) {
  return list_files(root, cap, nullptr);
}

// The returned record pairs the list with the folder stamps that still_current compares. The list
// is shared and const, so several holders can keep it without copying.
ProjectFiles walk_project_files(const fs::path& root, size_t cap) {
  ProjectFiles out{root, nullptr, {}};
  out.files = std::make_shared<const std::vector<FileEntry>>(list_files(root, cap, &out.folders));
  return out;
}

// Returns the kept list only if the root is the same and every recorded folder still has its
// stamp; null means walk again. `max_folders` limits how many stamps a check may read from disk.
FileList still_current(const ProjectFiles& kept, const fs::path& root, size_t max_folders) {
  if (kept.root != root || kept.folders.empty() || kept.folders.size() > max_folders)
    return nullptr;
  for (const auto& [folder, stamp] : kept.folders)
    if (platform::file_stamp(folder) != stamp) return nullptr;
  return kept.files;
}

// Sets one bit per ASCII character, ignoring case, so a file lacking a bit the query needs can be
// rejected with one comparison. Distinct characters may share a bit: "a" is 97 and "!" is 33, and
// both set bit 33. The mask can therefore only rule files out, and the real match must follow.
uint64_t character_mask(std::string_view text, uint64_t other) {
  uint64_t bits = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Entries pass all ones for `other`, so a non-ASCII name is not ruled out; queries pass 0, so
    // their non-ASCII characters demand nothing.
    if (byte >= 0x80) {
      bits |= other;
      continue;
    }
    bits |= uint64_t{1} << (static_cast<unsigned char>(core::ascii_lower(c)) % 64);
  }
  return bits;
}

// Turns character positions into byte ranges and joins neighbours. In "añb" the characters start
// at bytes 0, 1 and 3, so positions 0 and 1 give one range from 0 to 3.
std::vector<LabelRange> match_ranges(std::string_view text,
                                     const std::vector<uint32_t>& positions) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < text.size();) {
    offsets.push_back(i);
    i += text::decode_at(text, i).length;
  }
  // The end of the text closes the last character's range, so there is one more offset than
  // characters. Positions beyond the last character are skipped below.
  offsets.push_back(text.size());
  std::vector<LabelRange> ranges;
  for (uint32_t p : positions) {
    if (p + 1 >= offsets.size()) continue;
    const LabelRange r{offsets[p], offsets[p + 1]};
    if (!ranges.empty() && ranges.back().end == r.start) {
      ranges.back().end = r.end;
    } else {
      ranges.push_back(r);
    }
  }
  return ranges;
}

namespace {

// The score of a file: the better of its name and its path match, with the open bonus,
// and whether the path won. Scores only: most files ranked are never shown.
struct FileScore {
  int32_t score = 0;
  bool path_wins = false;
};

std::optional<int32_t> quick_score(std::string_view query, std::string_view candidate) {
  // The scorer reads a one-character query straight from the bytes, as fast as the test.
  if (query.size() > 1 && !may_match(query, candidate)) return std::nullopt;
  return text::fuzzy_score(query, candidate);
}

// The open editors' paths with the text of their names, taken once per ranking.
struct OpenEditors {
  explicit OpenEditors(const std::vector<fs::path>& paths) : paths(paths) {
    for (const fs::path& p : paths) names.push_back(text::to_utf8_lossy(p.filename().native()));
  }
  // A file whose name reads differently is not one of them, which spares most of the
  // full comparisons.
  bool contain(std::string_view name, const std::string& path) const {
    for (size_t i = 0; i < paths.size(); ++i)
      if (names[i] == name && paths[i] == fs::path(path)) return true;
    return false;
  }
  // Held by reference, so the list of open paths must outlive this object.
  const std::vector<fs::path>& paths;
  std::vector<std::string> names;
};

std::optional<FileScore> score_file(std::string_view query, const OpenEditors& open,
                                    const FileEntry& entry) {
  const std::string_view relative = entry.relative.view();
  const std::string_view name = relative.substr(entry.name_at);
  std::optional<int32_t> by_name = quick_score(query, name);
  // Favours a name match, and more so a short one: "palette.cpp" has 11 bytes and gains 40 - 2 =
  // 38. A path match only loses, 33 / 8 = 4 points for a path of 33 bytes.
  if (by_name) *by_name += 40 - static_cast<int32_t>(name.size()) / 4;
  std::optional<int32_t> by_path = quick_score(query, relative);
  if (by_path) *by_path -= static_cast<int32_t>(relative.size()) / 8;
  if (!by_name && !by_path) return std::nullopt;
  // A tie goes to the name, so the highlight then falls on the file name rather than on folders.
  const bool path_wins = by_path && (!by_name || *by_path > *by_name);
  FileScore score{path_wins ? *by_path : *by_name, path_wins};
  if (open.contain(name, entry.path)) score.score += 12;
  return score;
}

}  // namespace

// Scores with score_file, then matches again to get positions, but only on the side that won.
// file_rows calls this just for the rows it keeps.
std::optional<RankedMatch> rank_file(std::string_view query,
                                     const std::vector<fs::path>& open_paths,
                                     const FileEntry& entry, size_t index) {
  const std::optional<FileScore> score = score_file(query, OpenEditors(open_paths), entry);
  if (!score) return std::nullopt;
  const std::string_view relative = entry.relative.view();
  const size_t start = score->path_wins ? 0 : name_start(relative);
  std::optional<text::FuzzyMatch> m = text::fuzzy_match(query, relative.substr(start));
  if (!m) return std::nullopt;
  // A name match counts positions from the start of the name, so they are moved by the characters
  // before it. For "src/a.cpp" that is 4, and position 0 becomes 4. The count is in characters
  // because match_ranges expects characters, not bytes.
  const auto k = static_cast<uint32_t>(text::char_count(relative.substr(0, start)));
  for (uint32_t& p : m->positions) p += k;
  return RankedMatch{index, score->score, match_ranges(relative, m->positions)};
}

std::optional<RankedMatch> rank_command(std::string_view query, std::string_view label,
                                        size_t index) {
  auto m = quick_match(query, label);
  if (!m) return std::nullopt;
  return RankedMatch{index, m->score, match_ranges(label, m->positions)};
}

std::optional<RankedMatch> rank_location(std::string_view query, const LocationItem& item,
                                         size_t index) {
  if (query.empty()) return RankedMatch{index, 0, {}};
  if (auto m = quick_match(query, item.label.view()))
    return RankedMatch{index, m->score, match_ranges(item.label.view(), m->positions)};
  // A match in the detail costs 20 points, and it carries no ranges because ranges mark places in
  // the label.
  if (auto m = quick_match(query, item.detail.view())) return RankedMatch{index, m->score - 20, {}};
  return std::nullopt;
}

std::optional<RankedMatch> rank_branch(std::string_view query, const git::Branch& branch,
                                       size_t index) {
  // With nothing typed, the single point lifts the current branch to the top once branch_rows
  // sorts; the stable sort leaves the others in their given order.
  if (query.empty()) return RankedMatch{index, branch.current ? 1 : 0, {}};
  return rank_command(query, branch.name, index);
}

// Among equal scores the shorter path comes first, then the list order. file_rows spells out the
// same order in its own comparison, so the two should change together.
void sort_file_matches(std::vector<RankedMatch>& matches, const std::vector<FileEntry>& files) {
  std::stable_sort(matches.begin(), matches.end(), [&](const RankedMatch& a, const RankedMatch& b) {
    if (a.score != b.score) return a.score > b.score;
    return files[a.index].relative.size() < files[b.index].relative.size();
  });
}

void sort_matches(std::vector<RankedMatch>& matches) {
  std::stable_sort(matches.begin(), matches.end(),
                   [](const RankedMatch& a, const RankedMatch& b) { return a.score > b.score; });
}

// With nothing typed, lists the open editors first and fills up with other files to kFileRows.
// Otherwise it ranks the files and keeps the best kFileRows. A null `files` means there is no list
// yet, so only the open editors can appear.
std::vector<PaletteRow> file_rows(std::string_view text, const std::vector<fs::path>& open_paths,
                                  const std::optional<fs::path>& root, const FileList& files,
                                  FileNarrowing* narrowing) {
  std::vector<PaletteRow> rows;
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) {
    for (const fs::path& p : open_paths)
      rows.push_back(PaletteRow{relative_text(p, root), {}, {}, palette_row::File{p.native()}});
    if (!files) return rows;
    const OpenEditors open(open_paths);
    for (const FileEntry& entry : *files) {
      if (rows.size() >= kFileRows) break;
      const std::string_view relative = entry.relative.view();
      // Already listed above as an open editor, so it is not shown twice.
      if (open.contain(relative.substr(name_start(relative)), entry.path)) continue;
      rows.push_back(file_row(entry));
    }
    return rows;
  }
  if (!files) return rows;
  const std::string query = without_white_space(trimmed);
  // Scores first; the highlight ranges are worked out only for the rows kept.
  struct Scored {
    size_t index;
    int32_t score;
  };
  std::vector<Scored> scored;
  const OpenEditors open(open_paths);
  // The matcher reads only the first characters of a query (ASCII here: bytes).
  const uint64_t wanted = character_mask(std::string_view(query).substr(0, text::kQueryCut), 0);
  // Returns whether file `i` matched and, if so, records its score. The tests run from cheapest to
  // dearest: the character mask, the byte scan, then the scorer.
  const auto consider = [&](size_t i) {
    const FileEntry& entry = (*files)[i];
    if ((entry.characters & wanted) != wanted) return false;
    // A file's name may lie past what the path's match reads: the whole path is
    // checked here. The scorer reads a one-character query as fast as this test.
    if (query.size() > 1 && !may_match(query, entry.relative.view(), std::string_view::npos))
      return false;
    const auto m = score_file(query, open, entry);
    if (m) scored.push_back({i, m->score});
    return m.has_value();
  };
  // A query that only grew matches some of the files the shorter one matched.
  if (narrowing && narrowing->files == files && !narrowing->query.empty() &&
      query.starts_with(narrowing->query)) {
    std::vector<uint32_t>& matched = narrowing->matched;
    size_t kept = 0;
    // Compacts in place: `kept` never passes the element being read, so nothing unread is
    // overwritten. If 5 fails in {2, 5, 9}, what remains is {2, 9}, still in ascending order.
    for (uint32_t i : matched)
      if (consider(i)) matched[kept++] = i;
    matched.resize(kept);
  } else {
    for (size_t i = 0; i < files->size(); ++i) consider(i);
    if (narrowing) {
      narrowing->files = files;
      narrowing->matched.clear();
      for (const Scored& m : scored) narrowing->matched.push_back(static_cast<uint32_t>(m.index));
    }
  }
  // Stored only after the comparison with the previous query above, and in both cases, so that it
  // always describes what `matched` now holds.
  if (narrowing) narrowing->query = query;
  // Score, then length, then list order: a total order, so a partial sort keeps exactly
  // the rows a stable sort would put first.
  const auto before = [&](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    const size_t la = (*files)[a.index].relative.size(), lb = (*files)[b.index].relative.size();
    if (la != lb) return la < lb;
    return a.index < b.index;
  };
  const size_t kept = std::min(scored.size(), kFileRows);
  // Only the first `kept` elements are in order afterwards, and only those are read below.
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept),
                    scored.end(), before);
  for (size_t i = 0; i < kept; ++i) {
    const FileEntry& entry = (*files)[scored[i].index];
    // The result is used without a check, which relies on the full match accepting every file the
    // scorer accepted. A change to the test in score_file or rank_file must keep the two in
    // agreement.
    rows.push_back(file_row(entry, rank_file(query, open_paths, entry, scored[i].index)->ranges));
  }
  return rows;
}

std::vector<PaletteRow> command_rows(std::string_view query,
                                     const std::vector<PaletteCommand>& commands) {
  std::vector<RankedMatch> matches;
  for (size_t i = 0; i < commands.size(); ++i)
    if (auto m = rank_command(query, commands[i].label, i)) matches.push_back(std::move(*m));
  // With nothing typed, the commands stay in the order of the table instead of being ranked.
  if (!query.empty()) sort_matches(matches);
  std::vector<PaletteRow> rows;
  for (RankedMatch& m : matches)
    rows.push_back(PaletteRow{
        commands[m.index].label, {}, std::move(m.ranges), palette_row::Command{m.index}});
  return rows;
}

// Each match's index must refer to `items` as it was when ranked.
std::vector<PaletteRow> location_rows(const std::vector<RankedMatch>& matches,
                                      const std::vector<LocationItem>& items) {
  std::vector<PaletteRow> rows;
  for (const RankedMatch& m : matches) {
    const LocationItem& item = items[m.index];
    rows.push_back(PaletteRow{item.label, item.detail, m.ranges,
                              palette_row::Location{item.path, item.range}});
  }
  return rows;
}

std::vector<PaletteRow> rank_locations(std::string_view query,
                                       const std::vector<LocationItem>& items) {
  std::vector<RankedMatch> matches;
  for (size_t i = 0; i < items.size(); ++i)
    if (auto m = rank_location(query, items[i], i)) matches.push_back(std::move(*m));
  if (!query.empty()) sort_matches(matches);
  return location_rows(matches, items);
}

// Offers a new branch under the cleaned-up name first, then the matching branches. Once a starting
// point is chosen, only creation makes sense, so existing branches are left out.
std::vector<PaletteRow> branch_rows(const PaletteBranches& state, std::string_view query,
                                    int64_t now) {
  const std::vector<git::Branch>& branches = state.branches;
  const std::string name = git::sanitize_branch_name(query);
  // Only local names count, so a remote branch of the same name does not stop the offer to create
  // a local one.
  const auto local_named = [&](std::string_view n) {
    return std::any_of(branches.begin(), branches.end(),
                       [&](const git::Branch& b) { return !b.remote && b.name == n; });
  };
  std::string from = "from HEAD";
  if (state.start) {
    from = "from " + state.start->second;
  } else {
    auto current = std::find_if(branches.begin(), branches.end(),
                                [](const git::Branch& b) { return b.current; });
    if (current != branches.end()) from = "from " + current->name;
  }
  std::vector<PaletteRow> rows;
  if (!name.empty() && !local_named(name))
    rows.push_back(PaletteRow{quoted_branch(name), from, {}, palette_row::NewBranch{name}});
  if (!state.start) {
    std::vector<RankedMatch> matches;
    for (size_t i = 0; i < branches.size(); ++i)
      if (auto m = rank_branch(query, branches[i], i)) matches.push_back(std::move(*m));
    // Sorted even with an empty query, unlike the other lists, because that is how the current
    // branch gets to the top.
    sort_matches(matches);
    for (RankedMatch& m : matches) {
      const git::Branch& b = branches[m.index];
      std::vector<std::string> parts;
      if (b.current) parts.push_back("current");
      if (b.remote) parts.push_back("remote");
      if (b.ahead) parts.push_back("\u2191" + std::to_string(b.ahead));
      if (b.behind) parts.push_back("\u2193" + std::to_string(b.behind));
      if (b.committer_date > 0) parts.push_back(git::relative_age(b.committer_date, now));
      std::string detail;
      // Puts the separator between parts only, so a branch with a single part shows it alone.
      for (const std::string& part : parts) detail += (detail.empty() ? "" : " \u00B7 ") + part;
      rows.push_back(PaletteRow{b.name, detail, std::move(m.ranges), palette_row::Branch{m.index}});
    }
  }
  // Waits for `loaded`, because until the branches are known the absence of "dev" proves nothing.
  if (query.empty() && state.loaded && !local_named("dev"))
    rows.push_back(PaletteRow{quoted_branch("dev"), from, {}, palette_row::NewBranch{"dev"}});
  return rows;
}

std::string line_detail(std::string_view text, size_t line) {
  size_t at = 0;
  for (size_t skipped = 0; skipped < line; ++skipped) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return {};
    at = nl + 1;
  }
  std::string_view rest = text.substr(at);
  const size_t nl = rest.find('\n');
  if (nl != std::string_view::npos) rest = rest.substr(0, nl);
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  return std::string(text::take_chars(text::trim(rest), 160));
}

std::vector<LocationItem> location_items(
    const std::vector<lsp::Location>& locations, const std::optional<fs::path>& root,
    const std::function<std::optional<std::string>(const fs::path&)>& text_of) {
  std::map<fs::path, std::optional<std::string>> texts;
  std::vector<LocationItem> items;
  const size_t count = std::min(locations.size(), kLocationCap);
  for (size_t i = 0; i < count; ++i) {
    const lsp::Location& loc = locations[i];
    auto found = texts.find(loc.path);
    // Each path's text is asked for once, and a failure is remembered too, so many locations in
    // one file cost a single call. A file without text keeps its item, with an empty detail.
    if (found == texts.end()) found = texts.emplace(loc.path, text_of(loc.path)).first;
    const size_t line = loc.range.start.line;
    std::string detail = found->second ? line_detail(*found->second, line) : std::string();
    items.push_back(LocationItem{relative_text(loc.path, root) + ":" + std::to_string(line + 1),
                                 std::move(detail), loc.path, loc.range});
  }
  return items;
}

std::optional<LineTarget> parse_line_target(std::string_view text) {
  text = text::trim(text);
  const size_t split = text.find_first_of(":,");
  const std::string_view line_part = text.substr(0, split);
  const std::optional<size_t> line = line_number(line_part);
  if (!line) return std::nullopt;
  size_t column = 0;
  if (split != std::string_view::npos) column = line_number(text.substr(split + 1)).value_or(0);
  return LineTarget{*line, column};
}

PaletteRow line_row(std::string_view text, size_t lines) {
  if (std::optional<LineTarget> target = parse_line_target(text)) {
    target->line = std::min(target->line, lines - 1);
    return PaletteRow{"Go to line " + std::to_string(target->line + 1),
                      "of " + std::to_string(lines),
                      {},
                      palette_row::GoToLine{target}};
  }
  // The payload has no target here, which tells this hint apart from a row that names a line.
  return PaletteRow{
      "Type a line number between 1 and " + std::to_string(lines), {}, {}, palette_row::GoToLine{}};
}

// Modifiers come in a fixed order whatever way the binding was written, so equal shortcuts read
// the same.
std::string keystroke_text(const gui::Keystroke& k) {
  std::string out;
  const auto add = [&](std::string_view part) {
    if (!out.empty()) out += "+";
    out += part;
  };
  if (k.modifiers.control) add("Ctrl");
  if (k.modifiers.shift) add("Shift");
  if (k.modifiers.alt) add("Alt");
  if (k.modifiers.platform) add("Super");
  static const std::map<std::string_view, std::string_view> kNames = {
      {"up", "\u2191"},    {"down", "\u2193"},  {"left", "\u2190"},
      {"right", "\u2192"}, {"enter", "\u21B5"}, {"backspace", "\u232B"},
      {"tab", "Tab"},      {"space", "Space"},  {"escape", "Esc"}};
  std::string key;
  if (auto named = kNames.find(k.key); named != kNames.end()) {
    key = named->second;
  } else if (text::char_count(k.key) == 1) {
    key = text::to_upper(k.key);
  } else if (!k.key.empty()) {
    // Longer key names get a capital first letter, so "pageup" becomes "Pageup" before the glyph
    // lookup. The split is by character, not byte.
    key =
        text::to_upper(text::take_chars(k.key, 1)) + k.key.substr(text::prefix_of_chars(k.key, 1));
  }
  add(ui::key_glyph_name(key));
  return out;
}

// Separates the strokes of a sequence with spaces, while the keys pressed together in one stroke
// are joined by "+".
std::optional<std::string> shortcut_text(const gui::KeyBinding& binding) {
  if (binding.keystrokes.empty()) return std::nullopt;
  std::string out;
  for (const gui::Keystroke& k : binding.keystrokes) {
    if (!out.empty()) out += " ";
    out += keystroke_text(k);
  }
  return out;
}

std::optional<std::string> action_shortcut(const gui::Keymap& keymap, const gui::Action& action,
                                           const std::vector<gui::KeyContext>& contexts) {
  const gui::KeyBinding* b = keymap.highest_precedence_binding(action, contexts);
  if (!b) return std::nullopt;
  return shortcut_text(*b);
}

// Looks each command's shortcut up once and keeps the text, starting afresh when the number of
// bindings changes. The returned reference points into the cache, so a later call may invalidate
// it.
const std::optional<std::string>& CommandShortcuts::of(
    size_t index, const gui::Action& action, const gui::Keymap& keymap,
    const std::vector<gui::KeyContext>& contexts) {
  if (bindings != keymap.size()) {
    texts.clear();
    bindings = keymap.size();
  }
  if (texts.size() <= index) texts.resize(index + 1);
  // The outer optional says whether the lookup was done and the inner one whether a shortcut
  // exists, so a command without a shortcut is not looked up again.
  if (!texts[index]) texts[index] = action_shortcut(keymap, action, contexts);
  return *texts[index];
}

// Only the very first character selects the mode, so a space before ">" leaves the text a file
// search. empty_text uses the same test.
std::string_view files_placeholder(std::string_view text) {
  if (!text.empty() && text.front() == '>') return "Run a command\u2026";
  if (!text.empty() && text.front() == ':') return "Go to line\u2026";
  return "Search files by name\u2026";
}

std::string branch_placeholder(const PaletteBranches& branches) {
  if (!branches.start) return "Switch branch, or type a name to create one\u2026";
  return "Name a new branch starting at " + branches.start->second + "\u2026";
}

// The order of the checks matters: branch mode answers first, then a list still being made, then a
// missing folder. Commands need no folder, so they skip the last two.
std::string_view empty_text(const PaletteState& state, std::string_view text) {
  if (state.branches) return state.branches->loaded ? "Nothing matches" : "Listing branches\u2026";
  const bool commands = !text.empty() && text.front() == '>';
  const bool line = !text.empty() && text.front() == ':';
  if (state.files_source() && !commands && !line && state.root && !state.files)
    return "Listing files\u2026";
  if (!state.root && !commands) return "Open a folder to find its files";
  return "Nothing matches";
}

std::vector<Result<gui::KeyBinding>> key_bindings() {
  using gui::KeyBinding;
  // The arrow keys and ctrl-p and ctrl-n are bound for the text input inside the palette, so the
  // selection can move while the caret stays in the query.
  std::vector<Result<KeyBinding>> own = {
      KeyBinding::make<::palette::PaletteUp>("up", "Palette > TextInput"),
      KeyBinding::make<::palette::PaletteDown>("down", "Palette > TextInput"),
      KeyBinding::make<::palette::PaletteUp>("ctrl-p", "Palette > TextInput"),
      KeyBinding::make<::palette::PaletteDown>("ctrl-n", "Palette > TextInput"),
      KeyBinding::make<::palette::ClosePalette>("escape", "Palette"),
      KeyBinding::make<::palette::DeleteBranch>("secondary-backspace", "Palette"),
      // In branch mode the key deletes the branch, not the word before the caret.
      KeyBinding::make<::palette::DeleteBranch>("secondary-backspace", "BranchMode > TextInput"),
  };
  return actions::default_bindings(actions::Feature::Palette, std::move(own));
}

// The last two members read `this->relative` because the parameter of that name has been moved
// from. Members are initialised in the order the class declares them, so `relative` has to be
// declared before both.
FileEntry::FileEntry(std::string path, gui::SharedString relative)
    : path(std::move(path)),
      relative(std::move(relative)),
      characters(character_mask(this->relative.view(), ~uint64_t{0})),
      name_at(static_cast<uint32_t>(name_start(this->relative.view()))) {}

// With a rem of 16 and a height of 600, the room is 600 - 156 - 2 = 442 and a row is 30, so 14
// rows fit before the cap of kVisibleRows.
size_t rows_that_fit(float height, float rem) {
  // Top space 4, header 2.625, list padding 0.625, hints 1.75 and a margin of 0.75 rem
  // below, and the header's and hints' 1 px borders.
  const float room = height - 9.75f * rem - 2;
  const float row = 1.875f * rem;
  // Shows at least one row in a window that is too low, and keeps a zero rem from reaching the
  // division.
  if (row <= 0 || room < row) return 1;
  return std::min(kVisibleRows, static_cast<size_t>(room / row));
}

}  // namespace workspace::palette
