/*
 * Turns what is typed in the palette into the rows it shows: files, commands, code locations,
 * branches or a line jump. The functions keep no state between calls; the query, the lists and the
 * current time are handed in. Ranking gives each match an index into the list it came from, the
 * matches are sorted, and the rows are built by reading that list through the index, so it must
 * not change in between. The matcher reports character positions, which match_ranges turns into
 * byte ranges of the label. The hint texts, shortcut labels and key bindings are made here too.
 */
#include "workspace/palette.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "actions.h"
#include "completion.h"
#include "core/utf8.h"
#include "git/age.h"
#include "platform/listing.h"
#include "unicode.h"
#include "workspace/shortcut_label.h"

namespace workspace::palette {

namespace fs = std::filesystem;

namespace {

// The action is default-made and held as shared and const, so copies of a command refer to one
// action object.
template <class A>
PaletteCommand command(std::string_view label, bool needs_editor = false) {
  return PaletteCommand{label, std::make_shared<const A>(), needs_editor};
}

// An exact, case-sensitive comparison that the walk applies to folders only: .git is not entered,
// while a file such as .gitignore is still listed.
bool skipped_folder(std::string_view name) {
  return name == "node_modules" || name == "target" || name == "dist" ||
         (!name.empty() && name.front() == '.');
}

// True unless an ASCII query is plainly no subsequence of an ASCII candidate, looking
// only as far as the matcher does (40 query and 96 candidate characters); anything else
// is left to the matcher, so the results never differ.
bool may_match(std::string_view query, std::string_view candidate) {
  // Folds A to Z only, so 'Q' (81) compares as 'q' (113). Bytes from 0x80 up do not reach it,
  // because the loop returns before comparing them.
  const auto lower = [](unsigned char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  };
  const size_t m = std::min<size_t>(query.size(), 40);
  const size_t n = std::min<size_t>(candidate.size(), 96);
  size_t q = 0;
  for (size_t i = 0; i < n && q < m; ++i) {
    const auto c = static_cast<unsigned char>(candidate[i]);
    const auto w = static_cast<unsigned char>(query[q]);
    if (c >= 0x80 || w >= 0x80) return true;
    if (lower(c) == lower(w)) ++q;
  }
  for (; q < m; ++q)
    if (static_cast<unsigned char>(query[q]) >= 0x80) return true;
  return q >= m;
}

std::optional<completion::FuzzyMatch> quick_match(std::string_view query,
                                                  std::string_view candidate) {
  if (!query.empty() && !may_match(query, candidate)) return std::nullopt;
  return completion::fuzzy_match(query, candidate);
}

// Decodes whole code points, so white space beyond ASCII goes too and a multi-byte character is
// copied in one piece.
std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unicode::Decoded d = unicode::decode_at(text, i);
    if (!unicode::is_white_space(d.code_point)) out.append(text.substr(i, d.length));
    i += d.length;
  }
  return out;
}

PaletteRow file_row(const FileEntry& entry, std::vector<LabelRange> ranges = {}) {
  return PaletteRow{entry.relative, {}, std::move(ranges), palette_row::File{entry.path}};
}

// A number with an optional leading "+" that fits 64 bits, made zero-based.
std::optional<size_t> line_number(std::string_view part) {
  part = unicode::trim(part);
  // One sign at most is dropped: "+12" gives 11, while "++3" and "-3" fail, as from_chars takes no
  // sign for an unsigned value.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Digits must fill the whole part, so "12a" is refused, and a number too large for 64 bits is
  // refused by the error code.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  // Both "0" and "1" give the first line; without the test, 0 - 1 would wrap round to the largest
  // value.
  return value == 0 ? 0 : static_cast<size_t>(value - 1);
}

std::string quoted_branch(std::string_view name) {
  return "Create branch \u201C" + std::string(name) + "\u201D";
}

}  // namespace

// The order matters: command_rows shows the list as it stands for an empty query and keeps it
// between equal scores. A command row carries its index in this list.
std::vector<PaletteCommand> commands() {
  using namespace orvane;
  // The leading :: is needed, because plain palette:: in this namespace would name
  // workspace::palette and not the global namespace of the actions.
  return {
      command<::palette::OpenFiles>("Go to File"),
      command<::palette::GoToLine>("Go to Line"),
      command<::editor_find::OpenFind>("Find in File", true),
      command<::editor_find::OpenReplace>("Replace in File", true),
      command<FocusSearch>("Search in Project"),
      command<::editor_navigate::GoToDefinition>("Go to Definition", true),
      command<::editor_navigate::FindReferences>("Find All References", true),
      command<::editor_navigate::RenameSymbol>("Rename Symbol", true),
      command<::editor_format::FormatDocument>("Format Document", true),
      command<::editor_inline::InlineAi>("Edit with AI", true),
      command<::editor::ToggleComment>("Toggle Line Comment", true),
      command<::editor::DuplicateLineDown>("Duplicate Line Down", true),
      command<::editor::DeleteLine>("Delete Line", true),
      command<::editor::MoveLineUp>("Move Line Up", true),
      command<::editor::MoveLineDown>("Move Line Down", true),
      command<::editor::SelectNextOccurrence>("Select Next Occurrence", true),
      command<::editor::JumpToBracket>("Jump to Matching Bracket", true),
      command<::editor::Save>("Save", true),
      command<NewFile>("New File"),
      command<OpenFolder>("Open Folder\u2026"),
      command<CloseTab>("Close Tab"),
      command<NextTab>("Next Tab"),
      command<PreviousTab>("Previous Tab"),
      command<SplitRight>("Split Editor Right"),
      command<SplitDown>("Split Editor Down"),
      command<JoinPanes>("Join Editor Panes"),
      command<ToggleWorkspace>("Toggle Workspace Panel"),
      command<ToggleAssistant>("Toggle Assistant"),
      command<ToggleTerminal>("Toggle Terminal"),
      command<NewTerminal>("New Terminal"),
      command<ToggleProblems>("Toggle Problems"),
      command<ResetLayout>("Reset Panel Layout"),
      command<::git::SwitchBranch>("Git: Switch Branch"),
      command<::git::NewBranch>("Git: New Branch"),
      command<::git::ShowHistory>("Git: Show History"),
      command<::git::Fetch>("Git: Fetch"),
      command<::git::Pull>("Git: Pull"),
      command<::git::Push>("Git: Push"),
      command<::git::StashChanges>("Git: Stash Changes"),
      command<::git::WriteCommitMessage>("Git: Write Commit Message with AI"),
      command<::git::OpenOnGitHub>("GitHub: Open Repository"),
      command<::git::CreatePullRequest>("GitHub: Create Pull Request"),
      command<::git::PublishToGitHub>("GitHub: Publish Repository"),
      command<::launcher::ToggleLauncher>("Open Launcher"),
      command<ToggleSettings>("Settings"),
      command<ZoomIn>("Zoom In"),
      command<ZoomOut>("Zoom Out"),
      command<ResetZoom>("Reset Zoom"),
      command<ToggleFullScreen>("Toggle Full Screen"),
  };
}

// Works on the text of the paths alone, without reading the disk or resolving links. With root /w,
// /w/src/a.cpp becomes src/a.cpp, while /x/b.cpp would be ../x/b.cpp and is therefore given in
// full. Separators come out as forward slashes, which score_file needs to find the file name.
std::string relative_text(const fs::path& path, const std::optional<fs::path>& root) {
  if (root) {
    const fs::path rel = path.lexically_relative(*root);
    // Compares the whole first component, so a folder named "..a" still counts as inside the root.
    // The empty case is a path with no relative form, such as one on another drive.
    if (!rel.empty() && *rel.begin() != "..") return core::to_utf8_lossy(rel.generic_string());
  }
  return core::to_utf8_lossy(path.generic_string());
}

std::vector<FileEntry> list_project_files(const fs::path& root, size_t cap) {
  using Kind = platform::ListedEntry::Kind;
  std::vector<FileEntry> out;
  // Folders to read, with their text under the root ("" for the root).
  std::vector<std::pair<fs::path, std::string>> stack{{root, std::string()}};
  while (!stack.empty()) {
    // Moved out before the pop, since the loop below pushes subfolders onto the same vector and a
    // reference into it would not last.
    auto [folder, prefix] = std::move(stack.back());
    stack.pop_back();
    for (platform::ListedEntry& entry : platform::list_folder(folder.string())) {
      // Links are never followed nor listed, so the walk stays inside the root.
      if (entry.kind == Kind::Link || entry.kind == Kind::Other) continue;
      std::string relative = prefix + core::to_utf8_lossy(entry.name);
      if (entry.kind == Kind::Directory) {
        // The trailing slash makes the text ready as a prefix: "src/" and then "workspace/" give
        // "src/workspace/palette.cpp" without touching the full path again.
        if (!skipped_folder(entry.name))
          stack.emplace_back(folder / entry.name, std::move(relative) + "/");
        continue;
      }
      out.push_back(FileEntry{folder / entry.name, gui::SharedString(std::move(relative))});
      // Ends the whole walk, not just this folder, which bounds the time spent on a huge tree. The
      // test follows the push, so a cap of 0 still yields one file.
      if (out.size() >= cap) return out;
    }
  }
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) {
    return a.relative.view() < b.relative.view();
  });
  return out;
}

// Positions count characters and ranges count bytes. For "héllo" the offsets are 0, 1, 3, 4, 5, 6,
// so positions 1 and 2 give 1 to 3 and 3 to 4, joined into 1 to 4. Joining needs positions in
// rising order.
std::vector<LabelRange> match_ranges(std::string_view text,
                                     const std::vector<uint32_t>& positions) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < text.size();) {
    offsets.push_back(i);
    i += unicode::decode_at(text, i).length;
  }
  // The end of the text closes the last character, so every character p has its end at offsets[p +
  // 1].
  offsets.push_back(text.size());
  std::vector<LabelRange> ranges;
  for (uint32_t p : positions) {
    // A position past the last character is dropped instead of reading beyond the offsets.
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

// The better of the name and the path match of a file, with the open bonus; the
// highlight ranges only when asked for, since most files ranked are never shown.
std::optional<RankedMatch> score_file(std::string_view query,
                                      const std::vector<fs::path>& open_paths,
                                      const FileEntry& entry, size_t index, bool with_ranges) {
  const std::string_view relative = entry.relative.view();
  const size_t slash = relative.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = relative.substr(name_start);
  std::optional<completion::FuzzyMatch> by_name = quick_match(query, name);
  // Favours a match in the file name, and short names more. For "src/workspace/palette.cpp" the
  // name has 11 bytes and gains 40 - 2 = 38, while the path of 25 bytes loses 3 below.
  if (by_name) by_name->score += 40 - static_cast<int32_t>(name.size()) / 4;
  std::optional<completion::FuzzyMatch> by_path = quick_match(query, relative);
  if (by_path) by_path->score -= static_cast<int32_t>(relative.size()) / 8;
  if (!by_name && !by_path) return std::nullopt;
  // The path has to score strictly higher; on a tie the name match is taken.
  const bool path_wins = by_path && (!by_name || by_path->score > by_name->score);
  completion::FuzzyMatch& chosen = path_wins ? *by_path : *by_name;
  RankedMatch match{index, chosen.score, {}};
  if (with_ranges) {
    if (!path_wins) {
      // Positions in the name start at 0 there, so they are moved by the characters before it: 14
      // for "src/workspace/". A byte count would be off as soon as a folder name holds a non-ASCII
      // character.
      const auto k = static_cast<uint32_t>(core::char_count(relative.substr(0, name_start)));
      for (uint32_t& p : chosen.positions) p += k;
    }
    match.ranges = match_ranges(relative, chosen.positions);
  }
  // Added after the choice between name and path, so an open file rises among the files without
  // changing which of its two matches is highlighted.
  if (!open_paths.empty() &&
      std::find(open_paths.begin(), open_paths.end(), entry.path) != open_paths.end())
    match.score += 12;
  return match;
}

}  // namespace

std::optional<RankedMatch> rank_file(std::string_view query,
                                     const std::vector<fs::path>& open_paths,
                                     const FileEntry& entry, size_t index) {
  return score_file(query, open_paths, entry, index, true);
}

std::optional<RankedMatch> rank_command(std::string_view query, std::string_view label,
                                        size_t index) {
  auto m = quick_match(query, label);
  if (!m) return std::nullopt;
  return RankedMatch{index, m->score, match_ranges(label, m->positions)};
}

std::optional<RankedMatch> rank_location(std::string_view query, const LocationItem& item,
                                         size_t index) {
  // An empty query keeps every location at the same score, which leaves the order they were given
  // in.
  if (query.empty()) return RankedMatch{index, 0, {}};
  if (auto m = quick_match(query, item.label.view()))
    return RankedMatch{index, m->score, match_ranges(item.label.view(), m->positions)};
  // Tried only when the label does not match, and 20 points lower. It has no ranges, because
  // ranges are offsets into the label and the match lies in the detail.
  if (auto m = quick_match(query, item.detail.view())) return RankedMatch{index, m->score - 20, {}};
  return std::nullopt;
}

std::optional<RankedMatch> rank_branch(std::string_view query, const git::Branch& branch,
                                       size_t index) {
  // The single point puts the current branch on top of the stable sort while the others keep their
  // order. Once something is typed, the current branch gets no advantage.
  if (query.empty()) return RankedMatch{index, branch.current ? 1 : 0, {}};
  return rank_command(query, branch.name, index);
}

// The indexes must come from ranking this same files list, as the lengths are read through them.
// Equal scores put the shorter path first, and equal lengths keep the order of the input.
void sort_file_matches(std::vector<RankedMatch>& matches, const std::vector<FileEntry>& files) {
  std::stable_sort(matches.begin(), matches.end(), [&](const RankedMatch& a, const RankedMatch& b) {
    if (a.score != b.score) return a.score > b.score;
    return files[a.index].relative.size() < files[b.index].relative.size();
  });
}

// Stable on purpose: matches are gathered in list order, so equal scores keep the order of the
// list they came from.
void sort_matches(std::vector<RankedMatch>& matches) {
  std::stable_sort(matches.begin(), matches.end(),
                   [](const RankedMatch& a, const RankedMatch& b) { return a.score > b.score; });
}

std::vector<PaletteRow> file_rows(std::string_view text, const std::vector<fs::path>& open_paths,
                                  const std::optional<fs::path>& root, const FileList& files) {
  std::vector<PaletteRow> rows;
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty()) {
    // Open files come first and are not cut off at kFileRows. They count towards it below, so with
    // that many open no listed file is added.
    for (const fs::path& p : open_paths)
      rows.push_back(PaletteRow{relative_text(p, root), {}, {}, palette_row::File{p}});
    if (!files) return rows;
    for (const FileEntry& entry : *files) {
      if (rows.size() >= kFileRows) break;
      // Already shown among the open files above; without this it would have two rows.
      if (std::find(open_paths.begin(), open_paths.end(), entry.path) != open_paths.end()) continue;
      rows.push_back(file_row(entry));
    }
    return rows;
  }
  // While the list is not there yet, typed text gives no rows, not even for open files, and
  // empty_text supplies the words for the wait.
  if (!files) return rows;
  // Typing "src main" searches for "srcmain", so a space between two parts of a name does not have
  // to occur in the path.
  const std::string query = without_white_space(trimmed);
  // Scores first; the highlight ranges are worked out only for the rows kept.
  struct Scored {
    size_t index;
    int32_t score;
  };
  std::vector<Scored> scored;
  for (size_t i = 0; i < files->size(); ++i) {
    const FileEntry& entry = (*files)[i];
    const std::string_view relative = entry.relative.view();
    if (!may_match(query, relative)) continue;
    if (auto m = score_file(query, open_paths, entry, i, false)) scored.push_back({i, m->score});
  }
  // Score, then length, then list order: a total order, so a partial sort keeps exactly
  // the rows a stable sort would put first.
  const auto before = [&](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    const size_t la = (*files)[a.index].relative.size(), lb = (*files)[b.index].relative.size();
    if (la != lb) return la < lb;
    // The index settles what is left, because a partial sort alone promises no order between
    // equals.
    return a.index < b.index;
  };
  const size_t kept = std::min(scored.size(), kFileRows);
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept),
                    scored.end(), before);
  for (size_t i = 0; i < kept; ++i) {
    const FileEntry& entry = (*files)[scored[i].index];
    // Matched a second time, now with ranges. The result is read without a test because the first
    // pass already matched the same query and entry; the two calls must keep the same arguments.
    rows.push_back(file_row(entry, rank_file(query, open_paths, entry, scored[i].index)->ranges));
  }
  return rows;
}

std::vector<PaletteRow> command_rows(std::string_view query,
                                     const std::vector<PaletteCommand>& commands) {
  std::vector<RankedMatch> matches;
  for (size_t i = 0; i < commands.size(); ++i)
    if (auto m = rank_command(query, commands[i].label, i)) matches.push_back(std::move(*m));
  // For an empty query the scores are disregarded and the rows stay in the order of the commands.
  if (!query.empty()) sort_matches(matches);
  std::vector<PaletteRow> rows;
  for (RankedMatch& m : matches)
    rows.push_back(PaletteRow{
        commands[m.index].label, {}, std::move(m.ranges), palette_row::Command{m.index}});
  return rows;
}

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

// The row builder must get the same items as the ranking, since the matches hold only indexes into
// them.
std::vector<PaletteRow> rank_locations(std::string_view query,
                                       const std::vector<LocationItem>& items) {
  std::vector<RankedMatch> matches;
  for (size_t i = 0; i < items.size(); ++i)
    if (auto m = rank_location(query, items[i], i)) matches.push_back(std::move(*m));
  if (!query.empty()) sort_matches(matches);
  return location_rows(matches, items);
}

std::vector<PaletteRow> branch_rows(const PaletteBranches& state, std::string_view query,
                                    int64_t now) {
  const std::vector<git::Branch>& branches = state.branches;
  // The cleaned name serves only for creating a branch; the search below uses the query as it was
  // typed.
  const std::string name = git::sanitize_branch_name(query);
  // Remote branches do not count, so a name that exists only on a remote can still be offered as a
  // new local branch.
  const auto local_named = [&](std::string_view n) {
    return std::any_of(branches.begin(), branches.end(),
                       [&](const git::Branch& b) { return !b.remote && b.name == n; });
  };
  // Where the new branch would start: the chosen start point if there is one, else the current
  // branch, and HEAD when no branch is current, as with a detached HEAD.
  std::string from = "from HEAD";
  if (state.start) {
    from = "from " + state.start->second;
  } else {
    auto current = std::find_if(branches.begin(), branches.end(),
                                [](const git::Branch& b) { return b.current; });
    if (current != branches.end()) from = "from " + current->name;
  }
  std::vector<PaletteRow> rows;
  // Comes before the matching branches, and is left out when a local branch has exactly this name.
  if (!name.empty() && !local_named(name))
    rows.push_back(PaletteRow{quoted_branch(name), from, {}, palette_row::NewBranch{name}});
  // With a start point chosen the palette is naming a new branch, so existing branches are not
  // offered.
  if (!state.start) {
    std::vector<RankedMatch> matches;
    for (size_t i = 0; i < branches.size(); ++i)
      if (auto m = rank_branch(query, branches[i], i)) matches.push_back(std::move(*m));
    sort_matches(matches);
    for (RankedMatch& m : matches) {
      const git::Branch& b = branches[m.index];
      std::vector<std::string> parts;
      if (b.current) parts.push_back("current");
      if (b.remote) parts.push_back("remote");
      // Zero counts are left out: the current branch, 2 ahead, 0 behind and without a date, reads
      // "current · ↑2".
      if (b.ahead) parts.push_back("\u2191" + std::to_string(b.ahead));
      if (b.behind) parts.push_back("\u2193" + std::to_string(b.behind));
      if (b.committer_date > 0) parts.push_back(git::relative_age(b.committer_date, now));
      std::string detail;
      for (const std::string& part : parts) detail += (detail.empty() ? "" : " \u00B7 ") + part;
      rows.push_back(PaletteRow{b.name, detail, std::move(m.ranges), palette_row::Branch{m.index}});
    }
  }
  // Waits for the branches to be loaded, since until then it is not known whether a dev branch
  // exists. It stands outside the test above, so it is also offered with a start point chosen.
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
  // Trimmed before the cut, so deep indentation does not use up the 160 characters.
  return std::string(core::take_chars(unicode::trim(rest), 160));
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
    // A failed read is stored as well, as an empty optional, so text_of is asked once for each
    // path however many locations lie in it.
    if (found == texts.end()) found = texts.emplace(loc.path, text_of(loc.path)).first;
    const size_t line = loc.range.start.line;
    std::string detail = found->second ? line_detail(*found->second, line) : std::string();
    items.push_back(LocationItem{relative_text(loc.path, root) + ":" + std::to_string(line + 1),
                                 std::move(detail), loc.path, loc.range});
  }
  return items;
}

std::optional<LineTarget> parse_line_target(std::string_view text) {
  text = unicode::trim(text);
  const size_t split = text.find_first_of(":,");
  const std::string_view line_part = text.substr(0, split);
  const std::optional<size_t> line = line_number(line_part);
  if (!line) return std::nullopt;
  size_t column = 0;
  if (split != std::string_view::npos) column = line_number(text.substr(split + 1)).value_or(0);
  return LineTarget{*line, column};
}

// There must be at least one line, because lines - 1 is taken of an unsigned number.
PaletteRow line_row(std::string_view text, size_t lines) {
  if (std::optional<LineTarget> target = parse_line_target(text)) {
    target->line = std::min(target->line, lines - 1);
    return PaletteRow{"Go to line " + std::to_string(target->line + 1),
                      "of " + std::to_string(lines),
                      {},
                      palette_row::GoToLine{target}};
  }
  // The row carries no target here, which sets it apart from a row that can be followed.
  return PaletteRow{
      "Type a line number between 1 and " + std::to_string(lines), {}, {}, palette_row::GoToLine{}};
}

std::string keystroke_text(const gui::Keystroke& k) {
  std::string out;
  const auto add = [&](std::string_view part) {
    if (!out.empty()) out += "+";
    out += part;
  };
  // The order is fixed whatever order the binding was written in, so p with Shift and Ctrl reads
  // "Ctrl+Shift+P".
  if (k.modifiers.control) add("Ctrl");
  if (k.modifiers.shift) add("Shift");
  if (k.modifiers.alt) add("Alt");
  if (k.modifiers.platform) add("Win");
  static const std::map<std::string_view, std::string_view> kNames = {
      {"up", "\u2191"},    {"down", "\u2193"},  {"left", "\u2190"},
      {"right", "\u2192"}, {"enter", "\u21B5"}, {"backspace", "\u232B"},
      {"tab", "Tab"},      {"space", "Space"},  {"escape", "Esc"}};
  std::string key;
  if (auto named = kNames.find(k.key); named != kNames.end()) {
    key = named->second;
  } else if (core::char_count(k.key) == 1) {
    key = unicode::to_upper(k.key);
  } else if (!k.key.empty()) {
    // Only the first character is raised: "f5" becomes "F5" and "pageup" becomes "Pageup" before
    // key_glyph_name is applied.
    key = unicode::to_upper(core::take_chars(k.key, 1)) +
          k.key.substr(core::prefix_of_chars(k.key, 1));
  }
  add(key_glyph_name(key));
  return out;
}

std::optional<std::string> shortcut_text(const gui::KeyBinding& binding) {
  if (binding.keystrokes.empty()) return std::nullopt;
  std::string out;
  for (const gui::Keystroke& k : binding.keystrokes) {
    // A space parts the strokes of a sequence while "+" joins the keys of one stroke, as in
    // "Ctrl+K Ctrl+S".
    if (!out.empty()) out += " ";
    out += keystroke_text(k);
  }
  return out;
}

// Contexts matter, since the same action may have another binding, or none, elsewhere. Without a
// binding the result is empty.
std::optional<std::string> action_shortcut(const gui::Keymap& keymap, const gui::Action& action,
                                           const std::vector<gui::KeyContext>& contexts) {
  const gui::KeyBinding* b = keymap.highest_precedence_binding(action, contexts);
  if (!b) return std::nullopt;
  return shortcut_text(*b);
}

std::string_view files_placeholder(std::string_view text) {
  // Only the very first character selects the mode, so a space before ">" leaves the text a file
  // search. empty_text reads the prefixes the same way.
  if (!text.empty() && text.front() == '>') return "Run a command\u2026";
  if (!text.empty() && text.front() == ':') return "Go to line\u2026";
  return "Search files by name\u2026";
}

std::string branch_placeholder(const PaletteBranches& branches) {
  if (!branches.start) return "Switch branch, or type a name to create one\u2026";
  return "Name a new branch starting at " + branches.start->second + "\u2026";
}

std::string_view empty_text(const PaletteState& state, std::string_view text) {
  // Branches are settled first, so a ">" or ":" typed as part of a branch search has no effect
  // here.
  if (state.branches) return state.branches->loaded ? "Nothing matches" : "Listing branches\u2026";
  const bool commands = !text.empty() && text.front() == '>';
  const bool line = !text.empty() && text.front() == ':';
  if (state.files_source() && !commands && !line && state.root && !state.files)
    return "Listing files\u2026";
  if (!state.root && !commands) return "Open a folder to find its files";
  return "Nothing matches";
}

// Each binding comes as its own Result, so one that cannot be parsed does not take the others with
// it. The first three have no context; "Palette > TextInput" limits a key to a text field inside
// the palette.
std::vector<Result<gui::KeyBinding>> key_bindings() {
  using gui::KeyBinding;
  return {
      KeyBinding::make<::palette::OpenFiles>("secondary-p"),
      KeyBinding::make<::palette::OpenCommands>("secondary-shift-p"),
      KeyBinding::make<::palette::GoToLine>("ctrl-g"),
      KeyBinding::make<::palette::PaletteUp>("up", "Palette > TextInput"),
      KeyBinding::make<::palette::PaletteDown>("down", "Palette > TextInput"),
      KeyBinding::make<::palette::PaletteUp>("ctrl-p", "Palette > TextInput"),
      KeyBinding::make<::palette::PaletteDown>("ctrl-n", "Palette > TextInput"),
      KeyBinding::make<::palette::ClosePalette>("escape", "Palette"),
      KeyBinding::make<::palette::DeleteBranch>("secondary-backspace", "Palette"),
      // In branch mode the key deletes the branch, not the word before the caret.
      KeyBinding::make<::palette::DeleteBranch>("secondary-backspace", "BranchMode > TextInput"),
  };
}

}  // namespace workspace::palette
