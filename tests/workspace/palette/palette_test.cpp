// The command palette and the launcher: the project walk and its rules, the ranking and
// its tie-breaks, go-to-line targets, branch rows, location items and shortcut texts as
// data; then, through the window with keys and clicks, a file found and opened, a
// command run, a line reached, a reference chosen, branches created, switched and
// deleted in a real repository, the palette's close, and every launcher tile.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "editor/editor.h"
#include "git/age.h"
#include "support/git_sandbox.h"
#include "terminal/terminal_window.h"
#include "text/fuzzy.h"
#include "ui/widgets.h"
#include "workspace/browser_page/state.h"
#include "workspace/explorer/state.h"
#include "workspace/extensions_page/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/init.h"
#include "workspace/launcher/state.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/root.h"
#include "workspace/terminal_panel/state.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::palette::FileEntry;
using workspace::palette::FileList;
using workspace::palette::LabelRange;
using workspace::palette::LineTarget;
using workspace::palette::PaletteBranches;
using workspace::palette::PaletteRow;
namespace palette = workspace::palette;
namespace row = workspace::palette::palette_row;

std::vector<std::string> labels(const std::vector<PaletteRow>& rows) {
  std::vector<std::string> out;
  for (const PaletteRow& r : rows) out.push_back(r.label.str());
  return out;
}

FileList file_list(const std::vector<std::string>& relatives) {
  auto files = std::make_shared<std::vector<FileEntry>>();
  for (const std::string& r : relatives) files->push_back(FileEntry{fs::path("/p") / r, r});
  return files;
}

// ---- the model ----

class PaletteWalk : public WorkspaceTest {};

TEST_F(PaletteWalk, SkipsBuildFoldersDotFoldersAndLinksAndSortsByteWise) {
  for (const char* f : {"p/node_modules/a.js", "p/sub/node_modules/b.js", "p/.github/ci.yml",
                        "p/target/x.o", "p/dist/y.js", "p/.env", "p/Src.rs", "p/a.rs", "p/src.rs",
                        "p/src/b.rs", "outside/secret.txt"})
    write(f, "x");
  fs::create_directory_symlink(dir / "outside", dir / "p" / "linked");
  fs::create_symlink(dir / "p" / "a.rs", dir / "p" / "alias.rs");
  std::vector<std::string> found;
  for (const FileEntry& e : palette::list_project_files(dir / "p")) {
    found.push_back(e.relative.str());
    EXPECT_EQ(e.path, dir / "p" / e.relative.str());
  }
  EXPECT_EQ(found, (std::vector<std::string>{".env", "Src.rs", "a.rs", "src.rs", "src/b.rs"}));
}

TEST_F(PaletteWalk, NamesThatAreNotUtf8SortByTheirTextAsAWhole) {
  // Both folders read as "x\uFFFD": their files sort together by the rest of the path.
  write("p/x\xFE/b.txt", "x");
  write("p/x\xFF/a.txt", "x");
  write("p/x\xFF/c.txt", "x");
  write("p/w.txt", "x");
  std::vector<std::string> found;
  for (const FileEntry& e : palette::list_project_files(dir / "p")) {
    found.push_back(e.relative.str());
    EXPECT_TRUE(fs::is_regular_file(e.path));  // the path keeps the name on disk
  }
  EXPECT_EQ(found,
            (std::vector<std::string>{"w.txt", "x\uFFFD/a.txt", "x\uFFFD/b.txt", "x\uFFFD/c.txt"}));
}

TEST_F(PaletteWalk, StopsAtTheCap) {
  for (int i = 0; i < 5; ++i) write("p/d" + std::to_string(i) + "/f.txt", "x");
  EXPECT_EQ(palette::list_project_files(dir / "p", 3).size(), 3u);
  EXPECT_EQ(palette::list_project_files(dir / "p", 6).size(), 5u);
}

// Every folder of a tree made an hour ago: its stamps are settled, so a walk's list of
// it may be kept.
void age_folders(const fs::path& root) {
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(root, past);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink()) fs::last_write_time(entry.path(), past);
}

// A kept list is given back only while no folder the walk read has moved: a file made,
// removed or renamed anywhere in the tree, or a folder made, means walking again.
TEST_F(PaletteWalk, AKeptListHoldsUntilAFolderItReadChanges) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](const fs::path&) {}, true},
      {"a file written again", [](const fs::path& p) { std::ofstream(p / "a.txt") << "more"; },
       true},
      {"a file made in the root", [](const fs::path& p) { std::ofstream(p / "new.txt") << ""; },
       false},
      {"a file made two folders down",
       [](const fs::path& p) { std::ofstream(p / "src" / "ui" / "new.txt") << ""; }, false},
      {"a file removed", [](const fs::path& p) { fs::remove(p / "src" / "b.txt"); }, false},
      {"a file renamed",
       [](const fs::path& p) {
         fs::rename(p / "src" / "ui" / "c.txt", p / "src" / "ui" / "d.txt");
       },
       false},
      {"a folder made", [](const fs::path& p) { fs::create_directory(p / "src" / "more"); }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path root = dir / ("p" + std::to_string(i));
    write(root / "a.txt", "x");
    write(root / "src" / "b.txt", "x");
    write(root / "src" / "ui" / "c.txt", "x");
    age_folders(root);
    const palette::ProjectFiles walked = palette::walk_project_files(root);
    ASSERT_EQ(walked.files->size(), 3u);
    EXPECT_EQ(palette::still_current(walked, root), walked.files);
    cases[i].change(root);
    EXPECT_EQ(palette::still_current(walked, root) == walked.files, cases[i].kept);
    EXPECT_FALSE(palette::still_current(walked, dir / "elsewhere"));
  }
}

// A folder changed just now may change again within its clock's step unseen, and a
// walk cut at its cap did not read every folder: neither list is kept.
TEST_F(PaletteWalk, AListIsNotKeptFromAFolderJustChangedOrAWalkCutShort) {
  write("fresh/a.txt", "x");
  const palette::ProjectFiles fresh = palette::walk_project_files(dir / "fresh");
  EXPECT_EQ(fresh.files->size(), 1u);
  EXPECT_FALSE(palette::still_current(fresh, dir / "fresh"));
  for (int i = 0; i < 5; ++i) write("big/d" + std::to_string(i) + "/f.txt", "x");
  age_folders(dir / "big");
  const palette::ProjectFiles cut = palette::walk_project_files(dir / "big", 3);
  EXPECT_EQ(cut.files->size(), 3u);
  EXPECT_FALSE(palette::still_current(cut, dir / "big"));
  EXPECT_FALSE(palette::still_current(palette::walk_project_files(dir / "big"), dir / "big", 3));
}

// A walk that found exactly as many files as the cap read every folder: its list is
// whole, so it is sorted and may be kept; one more file and it is cut, in walk order.
TEST_F(PaletteWalk, AWalkThatReachesTheCapWithoutPassingItIsWhole) {
  struct Case {
    int files;
    size_t listed;
    bool kept;
  };
  for (const Case& c : {Case{3, 3, true}, Case{4, 3, false}, Case{2, 2, true}}) {
    SCOPED_TRACE(c.files);
    const fs::path root = dir / ("p" + std::to_string(c.files));
    // Made in reverse so that a walk in creation order is not already sorted.
    for (int i = c.files - 1; i >= 0; --i) write(root / ("d" + std::to_string(i)) / "f.txt", "x");
    age_folders(root);
    const palette::ProjectFiles walked = palette::walk_project_files(root, 3);
    ASSERT_EQ(walked.files->size(), c.listed);
    EXPECT_EQ(palette::still_current(walked, root) == walked.files, c.kept);
    if (!c.kept) continue;
    std::vector<std::string> found;
    for (const FileEntry& e : *walked.files) found.push_back(e.relative.str());
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    EXPECT_EQ(palette::list_project_files(root, 3).size(), c.listed);
  }
}

TEST(PaletteRanking, TieBreaksOpenBonusLengthThenListOrder) {
  const std::vector<fs::path> none;
  struct Case {
    std::vector<std::string> files;
    std::string query;
    std::vector<fs::path> open;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Equal scores: the file open in an editor first.
      {{"a/x.rs", "b/x.rs"}, "x", {"/p/b/x.rs"}, {"b/x.rs", "a/x.rs"}},
      // Equal scores: the shorter path first; equal lengths keep list order.
      {{"aa/x.rs", "x.rs"}, "x", none, {"x.rs", "aa/x.rs"}},
      {{"cd/x.rs", "ab/x.rs"}, "x", none, {"cd/x.rs", "ab/x.rs"}},
      // Letters with spaces between them find what the letters find.
      {{"src/main.rs", "lib.rs"}, "m a i n", none, {"src/main.rs"}},
      {{"lib.rs"}, "zzz", none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(labels(palette::file_rows(c.query, c.open, fs::path("/p"), file_list(c.files))),
              c.expected);
  }
}

TEST(PaletteRanking, ANameBeyondWhatThePathMatchReadsIsStillFound) {
  const std::string deep = std::string(100, 'a') + "/zq.rs";
  EXPECT_EQ(labels(palette::file_rows("zq", {}, fs::path("/p"), file_list({deep, "b.rs"}))),
            (std::vector<std::string>{deep}));
}

TEST(PaletteRanking, TypingOnNarrowsToTheEarlierMatchesWithTheSameRows) {
  std::vector<std::string> paths;
  for (int i = 0; i < 400; ++i)
    paths.push_back((i % 3 ? "src/" : "lib/") + std::string(i % 2 ? "Core" : "view") + "_" +
                    std::to_string(i) + (i % 5 ? ".rs" : ".md"));
  const FileList first = file_list(paths);
  const FileList second = file_list({"src/other.rs", "src/core.md"});
  struct Step {
    std::string text;
    FileList files;
  };
  // Growing, spaces, erasing, a different start, and a new list under the same text.
  const std::vector<Step> steps = {
      {"s", first},    {"sc", first},    {"sc o", first},   {"scor", first}, {"scor1", first},
      {"scor", first}, {"", first},      {"scor12", first}, {"v", first},    {"vmd", first},
      {"vmd", second}, {"vmdx", second}, {"c", second},     {"core", second}};
  workspace::palette::FileNarrowing narrowing;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    const auto fresh = palette::file_rows(step.text, {}, fs::path("/p"), step.files);
    const auto narrowed = palette::file_rows(step.text, {}, fs::path("/p"), step.files, &narrowing);
    EXPECT_EQ(labels(narrowed), labels(fresh));
    ASSERT_EQ(narrowed.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(narrowed[i].ranges, fresh[i].ranges);
  }
}

// The rows ranked without the character prefilter: every file scored, best 200 kept.
std::vector<PaletteRow> unfiltered_rows(std::string_view query, const FileList& files) {
  std::vector<workspace::palette::RankedMatch> matches;
  for (size_t i = 0; i < files->size(); ++i)
    if (auto m = palette::rank_file(query, {}, (*files)[i], i)) matches.push_back(std::move(*m));
  palette::sort_file_matches(matches, *files);
  std::vector<PaletteRow> rows;
  for (size_t i = 0; i < matches.size() && i < palette::kFileRows; ++i)
    rows.push_back(PaletteRow{(*files)[matches[i].index].relative, {}, matches[i].ranges, {}});
  return rows;
}

TEST(PaletteRanking, ThePrefilterKeepsEveryMatchAndTheOrder) {
  std::vector<std::string> paths = {
      // Beyond ASCII: the Kelvin sign folds to "k", "É" to "é".
      "src/\u212Aernel.rs", "docs/\u00C9t\u00E9.md", "src/\u00E9t\u00E9_K.md",
      // Past the 96 characters the path match reads (a query of 40 "a" and more: the
      // matcher reads 40); punctuation sharing mask bits.
      std::string(100, 'a') + "/zq.rs", "lib/a-b_c.d/@x~y.h", "tools/0p9.py"};
  for (int i = 0; i < 700; ++i)
    paths.push_back(std::string(i % 3 ? "src/" : "Lib/") + (i % 2 ? "Core" : "view") + "_" +
                    std::to_string(i) + (i % 4 ? "/Parser.rs" : "/mod_UI.ts"));
  const FileList files = file_list(paths);
  for (const char* query : {"e", "K", "kernel", "\u00E9t\u00E9", "\u00C9T\u00C9", "zq", "PARSER",
                            "cp12", "core_1/p", "@~", "0p9", "-_.", "v7ts", "nothing here",
                            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaajjjj"}) {
    SCOPED_TRACE(query);
    const auto expected = unfiltered_rows(query, files);
    const auto rows = palette::file_rows(query, {}, fs::path("/p"), files);
    EXPECT_EQ(labels(rows), labels(expected));
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ranges, expected[i].ranges);
  }
}

TEST(PaletteRanking, EmptyQueryListsOpenEditorsThenUpTo200Files) {
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back("f" + std::to_string(1000 + i));
  const std::vector<fs::path> open{"/p/f1005", "/elsewhere/x.txt"};
  const auto rows = palette::file_rows("   ", open, fs::path("/p"), file_list(many));
  ASSERT_EQ(rows.size(), 200u);
  EXPECT_EQ(rows[0].label.str(), "f1005");
  EXPECT_EQ(rows[1].label.str(), "/elsewhere/x.txt");
  EXPECT_EQ(rows[2].label.str(), "f1000");
  EXPECT_EQ(rows[7].label.str(), "f1006");  // the open file is not listed twice
  // A query before the list arrived lists nothing.
  EXPECT_TRUE(palette::file_rows("f1", open, fs::path("/p"), nullptr).empty());
}

TEST(PaletteRanking, HighlightsFollowCharactersAndMerge) {
  EXPECT_EQ(palette::match_ranges("h\u00E9llo", {0, 1, 2}), (std::vector<LabelRange>{{0, 4}}));
  EXPECT_EQ(palette::match_ranges("h\u00E9llo", {0, 2, 9}),
            (std::vector<LabelRange>{{0, 1}, {3, 4}}));
  const auto m = palette::rank_file("main", {}, FileEntry{"/p/src/main.rs", "src/main.rs"}, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ranges, (std::vector<LabelRange>{{4, 8}}));
}

TEST(PaletteRanking, LocationsMatchTheirLineAtAPenaltyWithoutHighlights) {
  workspace::palette::LocationItem item{"src/a.rs:3", "let counter = 1;", "/p/src/a.rs", {}};
  const auto by_line = palette::rank_location("counter", item, 0);
  const auto direct = text::fuzzy_match("counter", "let counter = 1;");
  ASSERT_TRUE(by_line && direct);
  EXPECT_EQ(by_line->score, direct->score - 20);
  EXPECT_TRUE(by_line->ranges.empty());
  EXPECT_FALSE(palette::rank_location("qqq", item, 0));
}

TEST(PaletteCommands, AngleAloneListsEveryCommandInOrder) {
  const auto commands = palette::commands();
  ASSERT_EQ(commands.size(), 49u);
  const auto all = palette::command_rows("", commands);
  ASSERT_EQ(all.size(), 49u);
  EXPECT_EQ(all.front().label.str(), "Go to File");
  EXPECT_EQ(all.back().label.str(), "Toggle Full Screen");
  EXPECT_TRUE(palette::command_rows("qqqq", commands).empty());
  EXPECT_EQ(palette::command_rows("tgterm", commands).front().label.str(), "Toggle Terminal");
}

// The rows of ">" keep the shortcut texts they showed for the next opening; a binding
// added since (the keymap only grows) shows, as the keymap itself answers.
TEST(PaletteCommands, KeptShortcutTextsFollowTheBindingsAddedSince) {
  const auto commands = palette::commands();
  const std::vector<gui::KeyContext> contexts{gui::KeyContext::parse("Workspace Editor")};
  gui::Keymap keymap;
  palette::CommandShortcuts kept;
  const gui::Action& first = *commands[0].action;
  const gui::Action& second = *commands[1].action;
  EXPECT_EQ(kept.of(0, first, keymap, contexts), std::nullopt);
  keymap.add(*gui::KeyBinding::create("ctrl-alt-p", first, "Workspace"));
  EXPECT_EQ(kept.of(0, first, keymap, contexts), std::optional<std::string>("Ctrl+Alt+P"));
  keymap.add(*gui::KeyBinding::create("ctrl-alt-q", second, "Workspace"));
  keymap.add(*gui::KeyBinding::create("ctrl-alt-r", first, "Editor"));
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(kept.of(i, *commands[i].action, keymap, contexts),
              palette::action_shortcut(keymap, *commands[i].action, contexts))
        << commands[i].label;
  }
  EXPECT_EQ(kept.of(1, second, keymap, contexts), std::optional<std::string>("Ctrl+Alt+Q"));
}

TEST(PaletteCommands, KeysAreNamedInTheWordsOfLinux) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"super-l", "Super+L"},
      {"ctrl-shift-super-enter", "Ctrl+Shift+Super+Enter"},
      {"alt-f12", "Alt+F12"},
  };
  for (const auto& [keys, label] : cases) {
    auto stroke = gui::Keystroke::parse(keys);
    ASSERT_TRUE(stroke.ok()) << keys;
    EXPECT_EQ(palette::keystroke_text(*stroke), label) << keys;
  }
}

TEST(PaletteLines, ParsesTargetsAndAnswersBadInput) {
  const std::vector<std::pair<std::string, std::optional<LineTarget>>> cases = {
      {"42", LineTarget{41, 0}},
      {"42:7", LineTarget{41, 6}},
      {" 42 , 7 ", LineTarget{41, 6}},
      {"+42", LineTarget{41, 0}},
      {"0", LineTarget{0, 0}},
      {"42:x", LineTarget{41, 0}},
      {"10,5", LineTarget{9, 4}},
      {"abc", std::nullopt},
      {"-3", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(palette::parse_line_target(text), expected);
  }
  const PaletteRow past = palette::line_row("500", 120);
  EXPECT_EQ(past.label.str(), "Go to line 120");
  EXPECT_EQ(past.detail.str(), "of 120");
  EXPECT_EQ(palette::line_row("abc", 120).label.str(), "Type a line number between 1 and 120");
}

TEST(PaletteLocations, ReadsEachFileOnceAndCutsAt1000) {
  std::vector<lsp::Location> locations;
  for (uint32_t i = 0; i < 1500; ++i)
    locations.push_back({i % 2 ? "/p/b.rs" : "/p/a.rs", {{i % 4, {}}, {i % 4, {}}}});
  std::map<fs::path, int> reads;
  const auto items = palette::location_items(
      locations, fs::path("/p"), [&](const fs::path& p) -> std::optional<std::string> {
        ++reads[p];
        if (p == "/p/a.rs") return std::string("  first edited line  \r\nsecond\n");
        return std::nullopt;
      });
  ASSERT_EQ(items.size(), 1000u);
  EXPECT_EQ(reads, (std::map<fs::path, int>{{"/p/a.rs", 1}, {"/p/b.rs", 1}}));
  EXPECT_EQ(items[0].label.str(), "a.rs:1");
  EXPECT_EQ(items[0].detail.str(), "first edited line");
  EXPECT_EQ(items[1].detail.str(), "");  // unreadable
  EXPECT_EQ(items[2].detail.str(), "");  // past the last line
}

TEST(PaletteBranchRows, CreateRowsBranchDetailsAndTheDevSuggestion) {
  PaletteBranches s;
  s.loaded = true;
  s.branches = {{"main", false, true, {}, 2, 0, 1000, ""},
                {"feature-y", false, false, {}, 0, 3, 0, ""},
                {"origin/remote-only", true, false, {}, 0, 0, 0, ""}};
  const int64_t now = 1000 + 3 * 3600;
  const auto typed = palette::branch_rows(s, "feature x", now);
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed[0].label.str(), "Create branch \u201Cfeature-x\u201D");
  EXPECT_EQ(typed[0].detail.str(), "from main");
  EXPECT_TRUE(std::holds_alternative<row::NewBranch>(typed[0].kind));
  EXPECT_EQ(labels(palette::branch_rows(s, "main", now))[0], "main");
  EXPECT_EQ(labels(palette::branch_rows(s, "origin/remote-only", now))[0],
            "Create branch \u201Corigin/remote-only\u201D");
  const auto empty = palette::branch_rows(s, "", now);
  EXPECT_EQ(labels(empty), (std::vector<std::string>{"main", "feature-y", "origin/remote-only",
                                                     "Create branch \u201Cdev\u201D"}));
  EXPECT_EQ(empty[0].detail.str(), "current \u00B7 \u21912 \u00B7 " + git::relative_age(1000, now));
  EXPECT_EQ(empty[1].detail.str(), "\u21933");
  EXPECT_EQ(empty[2].detail.str(), "remote");
  // From a commit: only create rows, from its short hash.
  s.start = {{"abcdef1234", "abcdef1"}};
  const auto from_commit = palette::branch_rows(s, "fix", now);
  ASSERT_EQ(from_commit.size(), 1u);
  EXPECT_EQ(from_commit[0].detail.str(), "from abcdef1");
  EXPECT_EQ(palette::branch_placeholder(s), "Name a new branch starting at abcdef1\u2026");
  // Before the list arrives a typed name already offers its create row.
  PaletteBranches loading;
  EXPECT_EQ(palette::branch_rows(loading, "wip", now).at(0).detail.str(), "from HEAD");
  EXPECT_TRUE(palette::branch_rows(loading, "", now).empty());
}

// ---- through the window ----

class PaletteWindow : public WorkspaceTest {
 protected:
  void start_project(const fs::path& project) {
    window.reset();
    root = {};
    app = std::make_unique<gui::test::TestApp>();
    ui::init_widgets(app->app());
    editor::key_bindings(app->app());
    workspace::init(app->app());
    window = std::make_unique<gui::test::TestWindow>(app->open_window(
        [&](gui::Window& w, gui::App& a) {
          root = a.create<workspace::Orvane>(
              [&](Cx& cx) { return workspace::Orvane(project, w, cx); });
          return gui::AnyView(root);
        },
        {1200, 800}));
    act([&](auto& o, auto&, auto&) {
      workspace::terminal_panel::state(o).terminal_shell = [](const fs::path& p) {
        return terminal_test::quiet_bash(p);
      };
    });
    window->draw();
  }
  void keys(std::string_view k) {
    window->simulate_keystrokes(k);
    app->run_until_parked();
  }
  void type(std::string_view text) {
    window->simulate_input(text);
    app->run_until_parked();
  }
  std::vector<std::string> rows() const {
    return workspace::palette::state(ws()).palette
               ? labels(workspace::palette::state(ws()).palette->rows)
               : std::vector<std::string>{};
  }
  bool palette_open() const {
    return workspace::palette::state(ws()).palette &&
           !workspace::palette::state(ws()).palette->closing();
  }
  // Past the close fade.
  void settle() { app->advance_clock(gui::milliseconds(200)); }
  editor::BufferPos cursor() const { return active_editor(ws())->read(app->app()).cursor; }
};

TEST_F(PaletteWindow, FindsAFileByAFewLettersAndOpensIt) {
  write("p/src/main.rs", "fn main() {}\n");
  write("p/src/lib.rs", "");
  write("p/node_modules/x/main.js", "");
  write("p/README.md", "");
  start_project(dir / "p");
  keys("ctrl-p");
  type("smai");
  ASSERT_EQ(rows(), (std::vector<std::string>{"src/main.rs"}));
  keys("enter");
  ASSERT_TRUE(active_editor(ws()));
  EXPECT_EQ(*active_editor(ws())->read(app->app()).path, dir / "p" / "src" / "main.rs");
  settle();
  EXPECT_FALSE(workspace::palette::state(ws()).palette);
}

TEST_F(PaletteWindow, RunsACommandAfterTheAngleAndMovesTheSelection) {
  write("p/a.txt", "");
  start_project(dir / "p");
  keys("ctrl-shift-p");
  ASSERT_EQ(rows().size(), 49u);
  // Up on the first row wraps to the last without a slide and scrolls to it.
  keys("up");
  EXPECT_EQ(workspace::palette::state(ws()).palette->selected, 48u);
  EXPECT_EQ(workspace::palette::state(ws()).palette->scroll, 37u);
  EXPECT_FALSE(workspace::palette::state(ws()).palette->selection_anim);
  keys("ctrl-n");  // wraps back to the first
  for (int i = 0; i < 12; ++i) keys("down");
  EXPECT_EQ(workspace::palette::state(ws()).palette->selected, 12u);
  EXPECT_EQ(workspace::palette::state(ws()).palette->scroll, 1u);
  EXPECT_TRUE(workspace::palette::state(ws()).palette->selection_anim);
  // Typing puts the selection back on the first row.
  type("zoom in");
  EXPECT_EQ(workspace::palette::state(ws()).palette->selected, 0u);
  ASSERT_EQ(rows().front(), "Zoom In");
  keys("enter");
  EXPECT_EQ(ws().zoom_percent, 110);
  // An editor command with no editor open only closes the palette.
  settle();
  keys("ctrl-shift-p");
  type("format document");
  keys("enter");
  EXPECT_FALSE(palette_open());
}

// Run from the palette, "Toggle Assistant" shows the panel and then hides it, though the
// palette gives the focus back to the tab before the command runs.
TEST_F(PaletteWindow, ToggleAssistantFromThePaletteShowsAndHidesThePanel) {
  write("p/a.txt", "");
  start_project(dir / "p");
  for (bool open : {true, false}) {
    keys("ctrl-shift-p");
    type("toggle assistant");
    ASSERT_EQ(rows().front(), "Toggle Assistant");
    keys("enter");
    app->run_until_parked();
    EXPECT_EQ(ws().assistant_open, open);
    settle();
  }
}

// A window too short for twelve rows at its zoom shows fewer: the list ends above the
// hints and the panel inside the window, and the selection stays among the rows shown.
TEST_F(PaletteWindow, TheListFitsTheWindowAtEveryZoom) {
  write("p/a.txt", "");
  start_project(dir / "p");
  struct Case {
    gui::Size size;
    int zoom;
    size_t rows;
  };
  for (const Case& c : {Case{{1280, 720}, 200, 6}, Case{{900, 560}, 100, 12},
                        Case{{900, 560}, 200, 4}, Case{{1280, 720}, 100, 12}}) {
    window->platform().size_ = c.size;
    act([&](auto& o, auto& w, auto& cx) {
      workspace::change_zoom(o, c.zoom - o.zoom_percent, false, w, cx);
    });
    keys("ctrl-shift-p");
    app->advance_clock(gui::milliseconds(200));
    window->draw();
    const std::string name = std::to_string(int(c.size.width)) + " at " + std::to_string(c.zoom);
    const auto panel = window->bounds_of("palette");
    const auto list = window->bounds_of("palette-list");
    ASSERT_TRUE(panel && list) << name;
    EXPECT_LE(panel->bottom(), c.size.height) << name;
    size_t shown = 0;
    for (size_t i = 0; i < 49; ++i) {
      const auto row = window->bounds_of("palette-row-" + std::to_string(i));
      if (!row) continue;
      ++shown;
      EXPECT_LE(row->bottom(), list->bottom() + 0.5f) << name << ", row " << i;
    }
    EXPECT_EQ(shown, c.rows) << name;
    for (int i = 0; i < 20; ++i) keys("down");
    window->draw();
    EXPECT_TRUE(window->bounds_of("palette-row-20")) << name << ": the selected row is shown";
    keys("escape");
    app->advance_clock(gui::milliseconds(200));
    window->draw();
  }
}

TEST_F(PaletteWindow, GoToLineReachesLineAndColumnAndAnswersBadInput) {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += "line number " + std::to_string(i) + "\n";
  write("p/long.txt", text.substr(0, text.size() - 1));
  start_project(dir / "p");
  keys("ctrl-g");
  EXPECT_FALSE(workspace::palette::state(ws()).palette);  // no editor yet
  open(dir / "p" / "long.txt");
  keys("ctrl-g");
  type("42:7");
  ASSERT_EQ(rows(), (std::vector<std::string>{"Go to line 42"}));
  keys("enter");
  EXPECT_EQ(cursor(), (editor::BufferPos{41, 6}));
  settle();
  keys("ctrl-g");
  type("500");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Go to line 120"}));
  EXPECT_EQ(workspace::palette::state(ws()).palette->rows[0].detail.str(), "of 120");
  keys("backspace backspace backspace");
  type("abc");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Type a line number between 1 and 120"}));
  keys("enter");
  EXPECT_TRUE(palette_open());
  // secondary-shift-p turns ":abc" into ">abc" in place.
  keys("ctrl-shift-p");
  EXPECT_EQ(workspace::palette::state(ws()).palette->input.read(app->app()).text().str(), ">abc");
}

TEST_F(PaletteWindow, ChoosesFromAReferenceList) {
  write("p/a.rs", "fn count() {}\nlet x = count();\n");
  write("p/b.rs", "use a::count;\n\nfn main() { count(); }\n");
  start_project(dir / "p");
  auto a = open(dir / "p" / "a.rs");
  type_into(*a, "// edited\n");  // unsaved: the list shows the edited text
  std::vector<lsp::Location> refs = {
      {dir / "p" / "a.rs", {{0, {}}, {0, {}}}},
      {dir / "p" / "b.rs", {{0, {}}, {0, {}}}},
      {dir / "p" / "b.rs", {{2, {12}}, {2, {17}}}},
  };
  act([&](auto& o, auto& w, auto& cx) {
    workspace::palette::set_palette_items(o, "3 references to count", refs, w, cx);
  });
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.rs:1", "b.rs:1", "b.rs:3"}));
  EXPECT_EQ(workspace::palette::state(ws()).palette->rows[0].detail.str(), "// edited");
  EXPECT_EQ(workspace::palette::state(ws()).palette->rows[2].detail.str(),
            "fn main() { count(); }");
  type("b.rs");
  keys("down enter");
  ASSERT_TRUE(active_editor(ws()));
  const editor::Editor& e = active_editor(ws())->read(app->app());
  EXPECT_EQ(*e.path, dir / "p" / "b.rs");
  EXPECT_EQ(e.cursor.line, 2u);
}

TEST_F(PaletteWindow, CreatesSwitchesAndDeletesBranchesInARealRepository) {
  testing_git::GitSandbox box;
  const fs::path repo = box.make_repo("p");
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  start_project(repo);
  keys("ctrl-alt-b");
  ASSERT_TRUE(workspace::palette::state(ws()).palette &&
              workspace::palette::state(ws()).palette->branches &&
              workspace::palette::state(ws()).palette->branches->loaded);
  EXPECT_EQ(rows(), (std::vector<std::string>{"main", "Create branch \u201Cdev\u201D"}));
  type("feature x");
  ASSERT_EQ(rows().front(), "Create branch \u201Cfeature-x\u201D");
  keys("enter");
  EXPECT_EQ(box.git(repo, {"branch", "--show-current"}), "feature-x\n");
  settle();
  // Switch back to main: the current branch is listed first, so main is the second row.
  keys("ctrl-alt-b");
  ASSERT_EQ(rows().at(0), "feature-x");
  ASSERT_EQ(rows().at(1), "main");
  keys("down enter");
  EXPECT_EQ(box.git(repo, {"branch", "--show-current"}), "main\n");
  settle();
  // Delete feature-x after the question; Cancel keeps it and the palette.
  keys("ctrl-alt-b");
  ASSERT_EQ(rows().at(1), "feature-x");
  keys("ctrl-backspace");  // on the current branch: nothing asked
  EXPECT_TRUE(platform().prompts.empty());
  keys("down");
  keys("ctrl-backspace");
  EXPECT_EQ(answer(1).message, "Delete the branch \u201Cfeature-x\u201D?");
  EXPECT_TRUE(palette_open());
  keys("ctrl-backspace");
  answer(0);
  EXPECT_EQ(box.git(repo, {"branch", "--list", "feature-x"}), "");
  EXPECT_FALSE(palette_open());
}

TEST_F(PaletteWindow, BranchChangesWaitForTheWindowsGitRunAndReportInTheGitPanel) {
  testing_git::GitSandbox box;
  const fs::path repo = box.make_repo("p");
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  start_project(repo);
  // Another git change is running: the palette's one is not started beside it.
  act([](auto& o, auto&, auto&) {
    workspace::git_panel::state(o).busy = workspace::git_panel::GitBusy::Fetch;
  });
  keys("ctrl-alt-b");
  type("wip");
  keys("enter");
  EXPECT_EQ(box.git(repo, {"branch", "--list", "wip"}), "");
  settle();
  act([](auto& o, auto&, auto&) { workspace::git_panel::state(o).busy.reset(); });
  // A failing change leaves its sentence as the git panel's error notice.
  act([](auto& o, auto& w, auto& cx) {
    workspace::palette::open_branch_palette(
        o, std::pair<std::string, std::string>{std::string(40, 'b'), "bbbbbbb"}, w, cx);
  });
  type("from-nowhere");
  keys("enter");
  EXPECT_EQ(box.git(repo, {"branch", "--list", "from-nowhere"}), "");
  EXPECT_FALSE(workspace::git_panel::state(ws()).busy);
  ASSERT_TRUE(workspace::git_panel::state(ws()).notice);
  EXPECT_EQ(workspace::git_panel::state(ws()).notice->kind,
            workspace::git_panel::GitNotice::Kind::Error);
  EXPECT_FALSE(workspace::git_panel::state(ws()).notice->text.str().empty());
}

// The second opening shows the files the first walk found without walking again, and
// an opening after a file was made lists it; opening and closing draw the palette alone,
// so the explorer under it replays its last frame.
TEST_F(PaletteWindow, AReopenedPaletteListsTheFilesMadeSinceAndLeavesTheViewsUnder) {
  write("p/a.txt", "");
  write("p/src/b.txt", "");
  age_folders(dir / "p");
  start_project(dir / "p");
  settle();  // past the explorer's entrance
  const gui::EntityId explorer = workspace::explorer::state(ws()).view.id();
  const uint64_t explorer_renders = window->window().renders_of(explorer);
  ASSERT_GT(explorer_renders, 0u);
  // The walk ends while the commands show; the files are there once the ">" goes.
  keys("ctrl-shift-p");
  keys("backspace");
  type("txt");
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.txt", "src/b.txt"}));
  keys("escape");
  settle();
  EXPECT_EQ(window->window().renders_of(explorer), explorer_renders);
  keys("ctrl-p");
  // Kept: the list is there, and no walk was started.
  ASSERT_TRUE(workspace::palette::state(ws()).palette->files);
  EXPECT_FALSE(workspace::palette::state(ws()).palette->task.is_ready() ||
               workspace::palette::state(ws()).palette->task.is_pending());
  keys("escape");
  settle();
  write("p/src/c.txt", "");
  keys("ctrl-p");
  type("txt");
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.txt", "src/b.txt", "src/c.txt"}));
}

TEST_F(PaletteWindow, ClosesOnceAndReopensFresh) {
  start_project(dir.path());
  keys("ctrl-p");
  EXPECT_TRUE(palette_open());
  // A press on the card's header stays there; one on the backdrop beside it closes.
  const gui::Bounds card = *window->bounds_of("palette");
  window->simulate_click({card.left() + 4, card.top() + 4});
  app->run_until_parked();
  EXPECT_TRUE(palette_open());
  window->simulate_click({20, 780});
  app->run_until_parked();
  EXPECT_FALSE(palette_open());
  settle();
  keys("ctrl-p");
  keys("escape");
  keys("escape");
  EXPECT_TRUE(workspace::palette::state(ws()).palette &&
              workspace::palette::state(ws()).palette->closing());
  app->advance_clock(gui::milliseconds(100));
  keys("ctrl-p");  // within the fade: a fresh palette that stays
  EXPECT_TRUE(palette_open());
  settle();
  EXPECT_TRUE(palette_open());
}

// A popup of a view (here the editor's hover card) stays below the launcher: the card
// shows it through its background only as faintly as any other content behind it.
TEST_F(PaletteWindow, TheLauncherCoversAViewsPopupBehindIt) {
  write("p/a.txt", "int total = count + missing;\n");
  start_project(dir / "p");
  keys("ctrl-p");
  type("a.txt");
  keys("enter");
  settle();
  keys("ctrl-e");
  settle();
  const std::optional<gui::Bounds> launcher = window->bounds_of("launcher");
  ASSERT_TRUE(launcher);
  const std::vector<uint32_t> alone = window->pixels(*launcher);
  // A card hanging above a word at the launcher's lower edge, rising into the tiles.
  editor::EditorDiagnostic d;
  d.end = {0, 3};
  d.message = "a message long enough to run under every tile caption of the launcher";
  active_editor(ws())->update(app->app(), [&](editor::Editor& e, auto& cx) {
    e.hover = editor::HoverCard{{d},
                                std::nullopt,
                                {{0, 0}, {0, 3}},
                                {launcher->left() + 10, launcher->bottom() - 20},
                                false};
    cx.notify();
  });
  // Frames drawn through the card's entrance.
  for (int i = 0; i < 3; ++i) {
    app->advance_clock(gui::milliseconds(100));
    window->draw();
  }
  const std::optional<gui::Bounds> hover = window->bounds_of("hover-card");
  ASSERT_TRUE(hover);
  ASSERT_FALSE(hover->intersect(*launcher).empty());
  const std::vector<uint32_t> covered = window->pixels(*launcher);
  ASSERT_EQ(covered.size(), alone.size());
  int differing = 0;
  for (size_t i = 0; i < alone.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((alone[i] >> shift) & 0xFF);
      const int b = static_cast<int>((covered[i] >> shift) & 0xFF);
      // Bright text behind the card's 98 % background moves a channel by about 4.
      if (std::abs(a - b) > 6) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(PaletteWindow, EveryLauncherTileOpensItsPage) {
  write("p/a.txt", "");
  start_project(dir / "p");
  keys("ctrl-e");
  EXPECT_EQ(workspace::launcher::state(ws()).selected, 0u);
  keys("left");  // wraps to Inbox without a slide
  EXPECT_EQ(workspace::launcher::state(ws()).selected, 4u);
  EXPECT_FALSE(workspace::launcher::state(ws()).slide);
  keys("enter");
  EXPECT_TRUE(ws().inbox_open);
  settle();
  keys("ctrl-e");
  keys("3");
  EXPECT_TRUE(workspace::browser_page::state(ws()).shown);
  settle();
  keys("ctrl-e");
  settle();
  ASSERT_TRUE(window->click_element("launcher-tile-3"));
  app->run_until_parked();
  EXPECT_TRUE(workspace::extensions_page::state(ws()).shown);
  EXPECT_FALSE(workspace::browser_page::state(ws()).shown);
  settle();
  act([](auto& o, auto& w, auto& cx) { workspace::focus_active_item(o, w, cx.app()); });
  keys("ctrl-e");
  keys("1");
  EXPECT_TRUE(ws().assistant_open);
  settle();
  // Digits with a modifier and out of range do nothing.
  keys("ctrl-e");
  keys("shift-3 0 6");
  EXPECT_TRUE(workspace::launcher::state(ws()).opened && !workspace::launcher::state(ws()).closed);
  keys("escape");
  settle();
  EXPECT_FALSE(workspace::launcher::state(ws()).opened);
  keys("ctrl-e");
  keys("2");
  EXPECT_TRUE(ws().terminal_open);
}

}  // namespace
