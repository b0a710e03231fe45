// Edits for several files, as a language server's rename gives them: a file open in a
// tab of any project changes in its editor as one undo step and stays unsaved, every
// other file is rewritten on disk keeping its mode and line ends, nothing is written
// outside the open projects' roots, and the files that failed are named in a notice.
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "lsp/server.h"
#include "lsp/uri.h"
#include "workspace/orvane.h"
#include "workspace/orvane_file_edits.h"
#include "workspace/orvane_projects.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using namespace std::chrono_literals;
using EditorCx = gui::Context<editor::Editor>;

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

// Replaces the half-open column range [from, to) on a single line, so on "abc" edit(0, 0, 1, "A")
// gives "Abc". With from equal to to nothing is removed and the text is inserted.
lsp::TextEdit edit(uint32_t line, uint32_t from, uint32_t to, std::string text) {
  return {{{line, lsp::Utf16Column{from}}, {line, lsp::Utf16Column{to}}}, std::move(text)};
}

class FileEditsTest : public WorkspaceTest {
 protected:
  // The first name gets the "* " that marks the active project, so the order of the list decides
  // where open() puts a tab.
  void start_in(const std::vector<std::string>& projects) {
    std::string list;
    for (size_t i = 0; i < projects.size(); ++i)
      list += (i == 0 ? "* " : "") + (dir / projects[i]).string() + "\n";
    write_projects(list);
    start();
  }
  // Goes straight to the workspace with hand-made edits, with no server or editor event in
  // between.
  void apply(std::vector<lsp::FileEdits> files) {
    act([&](auto& o, auto& w, auto& cx) {
      workspace::apply_file_edits(o, std::move(files), w, cx);
    });
  }
  // The text in the editor, saved or not; read() gives what is on disk, and the tests compare the
  // two.
  std::string text_of(const workspace::Tab& tab) { return tab.read(app->app()).buffer.text(); }
};

TEST_F(FileEditsTest, ARenameFromTheServerLandsInTheOpenTabAndInClosedFiles) {
  const fs::path main = write("p/main.txt", "int old = 1;\nint f() { return old; }\n");
  // The CRLF line ends and the 0600 mode are set so that a rewrite which normalised either would
  // show.
  const fs::path util = write("p/util.txt", "extern int old;\r\nint g() { return old + old; }\r\n");
  const fs::path other = write("p/other.txt", "int h() { return old; }\n");
  ::chmod(util.c_str(), 0600);
  start_in({"p"});
  auto tab = open(main);
  ASSERT_TRUE(tab);

  // One LSP text edit in JSON; the end is at + 3 because "old" has three characters.
  const auto change = [](uint32_t line, uint32_t at) {
    return lsp::Json{{"range",
                      {{"start", {{"line", line}, {"character", at}}},
                       {"end", {{"line", line}, {"character", at + 3}}}}},
                     {"newText", "fresh"}};
  };
  lsp::Json changes = lsp::Json::object();
  changes[lsp::path_to_uri(main)] = {change(1, 17), change(0, 4)};
  changes[lsp::path_to_uri(util)] = {change(0, 11), change(1, 17), change(1, 23)};
  changes[lsp::path_to_uri(other)] = lsp::Json::array();
  // The reply to the rename is prepared here, so the edits that come back are exactly the ones
  // listed above.
  const lsp::Json capabilities = {{"capabilities", {{"renameProvider", true}}},
                                  {"replies", {{"textDocument/rename", {{"changes", changes}}}}}};
  const lsp::ServerSpec descriptor{"fake",
                                   "Fake",
                                   "",
                                   {{kFake.string(), {"--capabilities", capabilities.dump()}}},
                                   std::nullopt};
  auto server = app->app().create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>& cx) {
    return lsp::LanguageServer::start(descriptor, dir / "p", cx);
  });
  // The server starts in the background, and the document and the rename are sent only once it is
  // ready.
  ASSERT_TRUE(run_until([&] { return server.read(app->app()).status().is_ready(); }));
  std::optional<Result<lsp::WorkspaceEdit>> answer;
  server.update(app->app(), [&](lsp::LanguageServer& s, auto& cx) {
    s.did_open(main, "plaintext", text_of(*tab));
    auto request = s.rename(main, 0, lsp::Utf16Column{5}, "fresh", cx);
    // A failed assertion here leaves only the lambda; answer then stays empty and the wait below
    // fails the test.
    ASSERT_TRUE(request.ok());
    cx.spawn([&answer, task = std::move(*request)](auto, gui::App&) mutable -> gui::Task<> {
        answer.emplace(co_await task);
      }).detach();
  });
  ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->ok()) << answer->message();

  // The editor hands the edits to the workspace, as its rename does.
  tab->update(app->app(), [&](editor::Editor&, EditorCx& cx) {
    cx.emit(editor::EditorEvent{editor::EditorEvent::ApplyFileEdits{(*answer)->files}});
  });
  app->run_until_parked();
  EXPECT_EQ(text_of(*tab), "int fresh = 1;\nint f() { return fresh; }\n");
  EXPECT_TRUE(is_modified(tab->read(app->app())));
  // The disk still has the old name, since an open file is changed in its editor alone.
  EXPECT_EQ(read(main), "int old = 1;\nint f() { return old; }\n");
  EXPECT_EQ(read(util), "extern int fresh;\r\nint g() { return fresh + fresh; }\r\n");
  EXPECT_EQ(read(other), "int h() { return old; }\n");  // an empty set is not touched
  struct stat st;
  ASSERT_EQ(::stat(util.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(tab->read(app->app()).notice);

  // A single undo must take back the edits on both lines.
  tab->update(app->app(), [](editor::Editor& e, EditorCx& cx) { undo(e, cx); });
  EXPECT_EQ(text_of(*tab), "int old = 1;\nint f() { return old; }\n");
}

TEST_F(FileEditsTest, OpenTabsOfEveryProjectAreEditedAndFailuresAreNamed) {
  // The file lies in p's folder but is opened while q is active, so its tab belongs to a project
  // that is in the background when the edits arrive.
  const fs::path shared = write("p/shared.txt", "abc\n");
  const fs::path outside = write("elsewhere/x.txt", "abc\n");
  write("q/q.txt", "q\n");
  start_in({"q", "p"});
  auto q_tab = open(shared);  // open in project q only
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 1;
    workspace::activate_project(o, w, cx);
  });
  auto p_tab = open(write("p/own.txt", "own\n"));
  ASSERT_TRUE(q_tab && p_tab);

  struct Case {
    std::vector<fs::path> failing;
    std::string notice;
  };
  // The notice names the first failing file and counts the others: three failures give "gone.txt
  // and 2 more". x.txt exists but lies outside both roots, while the gone files don't exist.
  for (const Case& c :
       std::vector<Case>{{{outside}, "Couldn't change x.txt"},
                         {{dir / "p" / "gone.txt", outside, dir / "p" / "gone2.txt"},
                          "Couldn't change gone.txt and 2 more"}}) {
    // The good edit travels with the failing ones, which must not hold it back.
    std::vector<lsp::FileEdits> sets{{shared, {edit(0, 0, 1, "A")}}};
    for (const fs::path& f : c.failing) sets.push_back({f, {edit(0, 0, 1, "Z")}});
    apply(sets);
    // The notice appears in the active project's tab, not in the one that was edited.
    ASSERT_TRUE(p_tab->read(app->app()).notice);
    EXPECT_EQ(p_tab->read(app->app()).notice->text, c.notice);
    EXPECT_TRUE(p_tab->read(app->app()).notice->is_error);
  }
  EXPECT_EQ(text_of(*q_tab), "Abc\n");  // the open editor changed, twice over the same range
  EXPECT_EQ(read(shared), "abc\n");
  EXPECT_EQ(read(outside), "abc\n");
}

TEST_F(FileEditsTest, WithoutAnActiveTabAFailureIsStillReported) {
  write("p/a.txt", "a\n");
  start_in({"p"});
  apply({{dir / "p" / "missing.txt", {edit(0, 0, 0, "x")}}});
  // With no editor to carry the notice, the same sentence comes as a window prompt.
  ASSERT_EQ(platform().prompts.size(), 1u);
  EXPECT_EQ(platform().prompts.front().request.message, "Couldn't change missing.txt");
}

TEST_F(FileEditsTest, EditsAreSortedAndAppliedLastToFirstInAnEditor) {
  const fs::path file = write("p/a.txt", "one two\nthree\n");
  start_in({"p"});
  auto tab = open(file);
  // Out of order, two inserts at one place keeping theirs, a range past the line's end.
  apply({{file,
          {edit(1, 0, 5, "3"), edit(0, 4, 4, "X"), edit(0, 4, 4, "Y"), edit(0, 0, 3, "1"),
           edit(1, 5, 99, "!")}}});
  EXPECT_EQ(text_of(*tab), "1 XYtwo\n3!\n");
}

}  // namespace
