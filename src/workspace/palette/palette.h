// The command palette's model: the state the root view keeps while the palette shows,
// its rows, the commands of ">", the project's file list walked in the background,
// the ranking of files, commands, locations and branches against the query, go-to-line
// targets, branch rows, and shortcut text ("Ctrl+Shift+P"). Pure functions but for the
// file walk, which reads folders; none touches view state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"
#include "git/branches.h"
#include "gui/action.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/keymap.h"
#include "gui/shared_string.h"
#include "lsp/navigation.h"
#include "platform/fs.h"
#include "ui/text_input/text_input.h"

namespace editor {
class Editor;
}
namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::palette {

// A half-open byte range of a row label, drawn brighter.
struct LabelRange {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const LabelRange&) const = default;
};

// One file found by the project walk: its absolute path and its path under the root.
// The path stays text (the system's own spelling): a list holds many thousands, and a
// path object is built only for the rows shown.
struct FileEntry {
  FileEntry(std::string path, gui::SharedString relative);
  std::string path;
  gui::SharedString relative;
  // The characters of `relative` as `palette::character_mask` sees them, worked out once
  // with the list: ranking skips a file that lacks one of the query's characters.
  uint64_t characters = 0;
  // Where the file's name starts in `relative`: after its last "/".
  uint32_t name_at = 0;
};
using FileList = std::shared_ptr<const std::vector<FileEntry>>;

// One candidate that matched: its index in its list, its score and what to highlight.
struct RankedMatch {
  size_t index = 0;
  int32_t score = 0;
  std::vector<LabelRange> ranges;
  bool operator==(const RankedMatch&) const = default;
};

// One place of a titled location list, with the text of its line.
struct LocationItem {
  gui::SharedString label;
  gui::SharedString detail;
  std::filesystem::path path;
  lsp::Range range;
};

// A zero-based line and column to put the cursor on.
struct LineTarget {
  size_t line = 0;
  size_t column = 0;
  bool operator==(const LineTarget&) const = default;
};

// What confirming a row does, with what it needs.
namespace palette_row {
// The path as text, the system's own spelling: a list shows up to 200 files, and a path
// object (which splits the text into its parts) is made only for the one confirmed.
struct File {
  std::string path;
};
struct Command {
  size_t index = 0;
};
struct GoToLine {
  std::optional<LineTarget> target;
};
struct Location {
  std::filesystem::path path;
  lsp::Range range;
};
struct Branch {
  size_t index = 0;
};
struct NewBranch {
  std::string name;
};
}  // namespace palette_row
using PaletteRowKind =
    std::variant<palette_row::File, palette_row::Command, palette_row::GoToLine,
                 palette_row::Location, palette_row::Branch, palette_row::NewBranch>;

// One line of the palette's list.
struct PaletteRow {
  gui::SharedString label;
  gui::SharedString detail;
  std::vector<LabelRange> ranges;
  PaletteRowKind kind;
};

// One command of ">": its label, the action it dispatches and whether it needs an editor.
struct PaletteCommand {
  std::string_view label;
  std::shared_ptr<const gui::Action> action;
  bool needs_editor = false;
};

// What the palette lists outside branch mode: the project's files and the commands, or
// the places an editor reported.
struct FilesSource {
  std::vector<PaletteCommand> commands;
  std::vector<std::filesystem::path> open_paths;
};
struct LocationsSource {
  gui::SharedString title;
  std::vector<LocationItem> items;
};
using PaletteSource = std::variant<FilesSource, LocationsSource>;

// Branch mode: the repository's branches once listed, and the start of a new branch
// (a git reference and its label) when opened from a commit.
struct PaletteBranches {
  std::vector<git::Branch> branches;
  std::optional<std::pair<std::string, std::string>> start;
  bool loaded = false;
};

// The files the last query of files mode matched (their indices in `files`, which is
// held so that a new list is never mistaken for it).
struct FileNarrowing {
  FileList files;
  std::string query;
  std::vector<uint32_t> matched;
};

// The highlight's slide from the row selected before.
struct SelectionSlide {
  float from_row = 0;
  gui::Instant started{};
};

// The command palette while it shows (and during its closing fade).
struct PaletteState {
  PaletteSource source = FilesSource{};
  std::vector<PaletteRow> rows;
  std::vector<gui::Subscription> subscriptions;
  std::optional<std::filesystem::path> root;
  std::optional<PaletteBranches> branches;
  std::optional<std::string> last_query;
  gui::Instant opened_at{};
  std::optional<gui::Instant> closing_since;
  std::optional<SelectionSlide> selection_anim;
  gui::Task<> task;
  gui::Entity<ui::text_input::TextInput> input;
  FileList files;
  FileNarrowing narrowing;
  size_t selected = 0;
  size_t scroll = 0;

  bool closing() const { return closing_since.has_value(); }
  bool in_branch_mode() const { return branches.has_value(); }
  const FilesSource* files_source() const { return std::get_if<FilesSource>(&source); }
};

inline constexpr size_t kFileCap = 60000;
inline constexpr size_t kCheckedFolders = 256;
inline constexpr size_t kFileRows = 200;
inline constexpr size_t kLocationCap = 1000;
inline constexpr size_t kVisibleRows = 12;
inline constexpr gui::Duration kOpenTime = gui::milliseconds(170);

// The rows of the list that fit a window `height` px high at `rem` px per rem under the
// palette's top space, header and hints, with a margin left below: 1 to 12.
size_t rows_that_fit(float height, float rem);
inline constexpr gui::Duration kCloseTime = gui::milliseconds(130);
inline constexpr gui::Duration kSlideTime = gui::milliseconds(110);

// The commands of ">": the listed command records, in their fixed order.
std::vector<PaletteCommand> commands();

// The project's files, depth first: links, FIFOs and devices are skipped, folders named
// "node_modules", "target", "dist" or starting with "." are not entered. Sorted by their
// relative text byte by byte, unless the tree holds more than `cap` files (the first
// `cap` in walk order then).
std::vector<FileEntry> list_project_files(const std::filesystem::path& root, size_t cap = kFileCap);

// The project's files as a walk found them, with the stamp of every folder it read.
// Making, removing or renaming an entry moves its folder's stamp, so while every stamp
// holds the list holds; `folders` is empty when the list cannot be kept (a folder's
// time was not settled yet, or the walk found more files than its cap).
struct ProjectFiles {
  std::filesystem::path root;
  FileList files;
  std::vector<std::pair<std::string, platform::FileStamp>> folders;
};
ProjectFiles walk_project_files(const std::filesystem::path& root, size_t cap = kFileCap);

// The kept list of `root` while every folder it read is still at its stamp; none when
// one moved, or when the list was walked for another root, cannot be kept, or read more
// than `max_folders` folders (checking those would hold the frame up).
FileList still_current(const ProjectFiles& kept, const std::filesystem::path& root,
                       size_t max_folders = kCheckedFolders);

// `path` under `root` as UTF-8 text with "/" separators; the whole path when it lies
// outside or there is no root.
std::string relative_text(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& root);

// One bit per ASCII character of `text`, letters case-folded (bits may be shared); a
// character beyond ASCII adds `other` (all bits for a candidate, which might then match
// anything, none for a query). A candidate whose mask lacks a bit of a query's cannot
// match that query.
uint64_t character_mask(std::string_view text, uint64_t other);

// The byte ranges of the characters at `positions` (ascending), touching ones merged.
std::vector<LabelRange> match_ranges(std::string_view text, const std::vector<uint32_t>& positions);

// The rankings of one candidate each; none when it does not match.
std::optional<RankedMatch> rank_file(std::string_view query,
                                     const std::vector<std::filesystem::path>& open_paths,
                                     const FileEntry& entry, size_t index);
std::optional<RankedMatch> rank_command(std::string_view query, std::string_view label,
                                        size_t index);
std::optional<RankedMatch> rank_location(std::string_view query, const LocationItem& item,
                                         size_t index);
std::optional<RankedMatch> rank_branch(std::string_view query, const git::Branch& branch,
                                       size_t index);

// By score, higher first, then shorter relative path, then list order.
void sort_file_matches(std::vector<RankedMatch>& matches, const std::vector<FileEntry>& files);
// By score, higher first, then lower index.
void sort_matches(std::vector<RankedMatch>& matches);

// The rows of files mode for the input text: open editors first on an empty query,
// else the 200 best files; no rows for a query before the list arrived. With
// `narrowing`, a query that extends the one before scores only the files that one
// matched, and the record is brought up to date.
std::vector<PaletteRow> file_rows(std::string_view text,
                                  const std::vector<std::filesystem::path>& open_paths,
                                  const std::optional<std::filesystem::path>& root,
                                  const FileList& files, FileNarrowing* narrowing = nullptr);
// The rows of ">" for the text after it.
std::vector<PaletteRow> command_rows(std::string_view query,
                                     const std::vector<PaletteCommand>& commands);
// The rows of a location list for the query.
std::vector<PaletteRow> location_rows(const std::vector<RankedMatch>& matches,
                                      const std::vector<LocationItem>& items);
std::vector<PaletteRow> rank_locations(std::string_view query,
                                       const std::vector<LocationItem>& items);
// The rows of branch mode for the trimmed query; `now` in Unix seconds.
std::vector<PaletteRow> branch_rows(const PaletteBranches& branches, std::string_view query,
                                    int64_t now);

// The text of a line as a location detail: the first 160 characters, trimmed; empty
// when `text` has no such line.
std::string line_detail(std::string_view text, size_t line);
// The items of a location list (the first 1000); `text_of` gives a file's text, the
// open editors' text first, and is asked once per path.
std::vector<LocationItem> location_items(
    const std::vector<lsp::Location>& locations, const std::optional<std::filesystem::path>& root,
    const std::function<std::optional<std::string>(const std::filesystem::path&)>& text_of);

// "42", "42:7", "42,7", "+42" → zero-based (line, column); none for a text without a line.
std::optional<LineTarget> parse_line_target(std::string_view text);
// The go-to-line row for the text after ":" in an editor of `lines` lines.
PaletteRow line_row(std::string_view text, size_t lines);

// "Ctrl+Shift+P" for "secondary-shift-p"; none for a binding without keystrokes.
std::optional<std::string> shortcut_text(const gui::KeyBinding& binding);
std::string keystroke_text(const gui::Keystroke& keystroke);
// The shortcut text of the binding that runs `action` for `contexts`; none without one.
std::optional<std::string> action_shortcut(const gui::Keymap& keymap, const gui::Action& action,
                                           const std::vector<gui::KeyContext>& contexts);

// The shortcut text of each command of ">" the rows asked for, by its index in
// `commands()`, for the contexts the rows ask with. The keymap only ever gains bindings,
// so a keymap of another size clears what was kept.
struct CommandShortcuts {
  size_t bindings = 0;
  std::vector<std::optional<std::optional<std::string>>> texts;
  const std::optional<std::string>& of(size_t index, const gui::Action& action,
                                       const gui::Keymap& keymap,
                                       const std::vector<gui::KeyContext>& contexts);
};

// The placeholder of the input for the text typed (files source) or of branch mode.
std::string_view files_placeholder(std::string_view text);
std::string branch_placeholder(const PaletteBranches& branches);

// The text under an empty list.
std::string_view empty_text(const PaletteState& state, std::string_view text);

// The default key bindings of the palette.
std::vector<Result<gui::KeyBinding>> key_bindings();

// What the root view keeps for the palette.
struct RootState {
  // While the palette shows (and during its closing fade).
  std::unique_ptr<PaletteState> palette;
  // The files the palette's last walk found, shown again at once while they hold.
  std::shared_ptr<const ProjectFiles> palette_files;
  // The shortcut texts the rows of ">" showed, shown again without asking the keymap.
  std::shared_ptr<CommandShortcuts> palette_shortcuts;
};

// The palette's state in the root view.
RootState& state(Orvane& ws);
const RootState& state(const Orvane& ws);

}  // namespace workspace::palette
