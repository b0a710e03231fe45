// The Problems tab's list through the window, with diagnostics published by hand, and
// the span of its lines that is built.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/facts.h"
#include "lsp/server.h"
#include "lsp/transport.h"
#include "support/own_search_path.h"
#include "workspace/bottom_panel/bottom_panel_harness.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"
#include "workspace/problems/list.h"
#include "workspace/problems/state.h"
#include "workspace/servers/root.h"

namespace {

using namespace workspace_test;
using workspace::bottom_panel::BottomTab;

// The Problems tab's list with diagnostics published by hand through the project's
// language server (the Python one, whose program need not be installed).
class ProblemsListTest : public BottomPanelTest {
 protected:
  // Starts on a project with `main.py` open, which gives it its server, and the problems
  // side open unless `panel` is false.
  void start_python(bool panel = true) {
    // The file has to exist before the project starts, and the parked run lets startup work finish
    // before the open. It is the open that puts a server in the registry, so the lookup below
    // comes last.
    project = dir / "py";
    write("py/main.py", "x = 1\n");
    start(project);
    app->run_until_parked();
    ASSERT_TRUE(open(project / "main.py"));
    // Keeps whichever server the registry lists last. The optional stays empty if opening the file
    // registered none, and the assertion turns that into a failure before publish or deliver
    // dereferences it.
    for (const auto& s : workspace::servers::registry(ws()).servers()) server = s;
    ASSERT_TRUE(server);
    if (panel)
      act([](auto& o, auto& w, auto& cx) {
        workspace::bottom_panel::select_bottom_tab(o, BottomTab::Problems, w, cx);
      });
  }
  // One diagnostic in the protocol's own terms: lines count from zero, and severity runs from 1
  // for an error through 2 for a warning to 4 for a hint.
  struct Published {
    std::string message;
    uint32_t line = 0;
    bool related = false;
    int severity = 2;
  };
  // Sends the file's whole list in one notification. A publish replaces what the file had before,
  // so a test that wants to keep a problem must repeat it, and an empty list clears the file.
  void publish(const fs::path& file, const std::vector<Published>& list) {
    // Made an array up front, so that an empty list still goes out as an array.
    lsp::Json diagnostics = lsp::Json::array();
    for (const Published& p : list) {
      // Every range covers columns 2 up to but not including 5 of its line; in "  value = 7" that
      // is "val". On a blank line it lies past the line's end.
      lsp::Json d = {{"range",
                      {{"start", {{"line", p.line}, {"character", 2}}},
                       {"end", {{"line", p.line}, {"character", 5}}}}},
                     {"severity", p.severity},
                     {"message", p.message}};
      // The related place is the first character of the same file, whatever line the problem
      // itself is on.
      if (p.related)
        d["relatedInformation"] = {{{"location",
                                     {{"uri", "file://" + file.string()},
                                      {"range",
                                       {{"start", {{"line", 0}, {"character", 0}}},
                                        {"end", {{"line", 0}, {"character", 1}}}}}}},
                                    {"message", "defined here"}}};
      diagnostics.push_back(std::move(d));
    }
    lsp::Json message = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", "file://" + file.string()}, {"diagnostics", diagnostics}}}};
    deliver(lsp::transport::Incoming{message});
  }
  // Hands the item straight to the message handler and emits the resulting event by hand, so
  // subscribers hear of it although no process runs. An item that yields no event emits nothing.
  // Parked work runs first, then the clock moves on so that anything timed within 100 ms comes
  // due.
  void deliver(lsp::transport::Incoming item) {
    server->update(app->app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      if (auto e = s.handle_message(std::move(item))) cx.emit(std::move(*e));
    });
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(100));
  }
  // Settles first, so the bounds belong to a frame that includes the latest changes. The result
  // can be empty, which is why callers assert it before use.
  std::optional<gui::Bounds> bounds(const std::string& id) {
    settle();
    return window->bounds_of(id);
  }

  // Both are set by start_python, which every test on this fixture calls before it publishes.
  fs::path project;
  std::optional<gui::Entity<lsp::LanguageServer>> server;
  // The Python server stays unstarted, whatever the machine has: the tests publish for it,
  // and a real one would publish and draw besides.
  test_support::OwnSearchPath search_path{dir / "bin"};
};

TEST_F(ProblemsListTest, OnlyTheRowsNearTheViewAreBuilt) {
  start_python();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "  value = " + std::to_string(i) + "\n";
  std::vector<Published> list;
  // Message, line and position in the list share one number, so the row whose id ends in "-99" is
  // the one that says "unused value 99".
  for (uint32_t i = 0; i < 100; ++i) list.push_back({"unused value " + std::to_string(i), i});
  const auto name = [](int f) {
    // The zero padding makes text order equal number order, f09 before f10, so that file 0 heads
    // the list and file 29 ends it.
    return std::string("mod/f") + (f < 10 ? "0" : "") + std::to_string(f) + ".py";
  };
  for (int f = 0; f < 30; ++f) publish(write("py/" + name(f), text), list);

  // File 0 has 100 rows of its own, so its header and first row are at the top while the header of
  // file 5 lies some 500 rows down, well out of reach of the view.
  EXPECT_TRUE(drawn("problem-file-" + name(0)));
  EXPECT_TRUE(drawn("problem-" + name(0) + "-0"));
  EXPECT_TRUE(shows("unused value 0"));
  EXPECT_FALSE(drawn("problem-file-" + name(5)));
  EXPECT_FALSE(drawn("problem-" + name(29) + "-99"));

  // Scrolled to the very end, the last row sits at the bottom of the list: the heights
  // the rows out of view stand for add up to the rows' own.
  const gui::Point over = window->center_of("problems-list");
  // 200 turns of 2000 pixels make 400,000, meant to overshoot 3000 rows and 30 headers. Drawing
  // after each turn means the next one acts on a list already laid out at its new place.
  for (int i = 0; i < 200; ++i) {
    window->window().dispatch_mouse(
        gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -2000}}, {}});
    window->draw();
  }
  const auto last = bounds("problem-" + name(29) + "-99");
  const auto list_box = bounds("problems-list");
  ASSERT_TRUE(last && list_box);
  EXPECT_NEAR(last->bottom(), list_box->bottom() - 4, 1.0);  // the list's bottom padding
  EXPECT_FALSE(drawn("problem-" + name(0) + "-0"));
  EXPECT_TRUE(shows("unused value 99"));

  // A row built after scrolling still opens its file at its line.
  click("problem-" + name(29) + "-99");
  const auto tab = active_editor(ws());
  ASSERT_TRUE(tab);
  EXPECT_EQ(editor::path_of(tab->read(app->app())), project / name(29));
}

TEST_F(ProblemsListTest, RowsAreAsHighAsTheirKindSays) {
  start_python();
  // The second line, index 1, is left blank on purpose: a problem there has no source text to
  // show.
  const fs::path file = write("py/kinds.py", "  a = 1\n\n  b = 2\n  c = 3\n  d = 4\n");
  // The flag says whether the row is expected to show its source line; it goes to the height
  // function as it stands.
  struct Case {
    const char* kind;
    Published published;
    bool snippet;
  };
  // One case for each line of the file, all of the same severity, so that a case's index is also
  // its row's index and its index in the group.
  const Case cases[] = {
      {"title and snippet", {"one line", 0}, true},
      {"title on a blank line", {"no source", 1}, false},
      {"details", {"title\n  first detail\n\n  second detail", 2}, true},
      {"related", {"with a place", 3, true}, true},
      {"everything", {"title\ndetail", 4, true}, true},
  };
  std::vector<Published> list;
  for (const Case& c : cases) list.push_back(c.published);
  publish(file, list);
  const auto groups = workspace::problems::collect_problems(ws(), app->app());
  ASSERT_EQ(groups.size(), 1u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    const auto row = bounds("problem-kinds.py-" + std::to_string(i));
    ASSERT_TRUE(row);
    const float rem = window->window().rem_size();
    // The laid-out height must agree with the computed one, because rows that are not built are
    // represented by computed heights alone. An error here would add up over a long list and shift
    // the scroll position.
    EXPECT_NEAR(
        row->size.height,
        workspace::problems::problem_row_height(groups[0].diagnostics[i], cases[i].snippet, rem),
        0.5);
  }
  const auto header = bounds("problem-file-kinds.py");
  ASSERT_TRUE(header);
  EXPECT_NEAR(header->size.height,
              workspace::problems::kProblemHeaderRems * window->window().rem_size(), 0.5);
}

// New diagnostics draw the bottom panel and the status bar anew; the window's content
// around them, which shows no problems, replays its last frame.
TEST_F(ProblemsListTest, NewDiagnosticsRedrawOnlyThePanelAndTheStatusBar) {
  start_python();
  const fs::path file = write("py/a.py", "a = 1\nb = 2\n");
  // A first problem is drawn before the baseline is taken, so what is measured later is a change
  // to a filled list and not its first appearance.
  publish(file, {{"first problem", 0}});
  ASSERT_TRUE(shows("first problem"));
  settle();
  const gui::Window& w = window->window();
  const gui::EntityId content = workspace::overlay_state(ws()).content.id(),
                      bar = ws().status_view.id();
  // Read only after settling; a frame still pending from the first publish would otherwise be
  // counted against the second.
  const uint64_t content_renders = w.renders_of(content), bar_renders = w.renders_of(bar);

  // The added problem is an error beside the existing warning, so both the list and the status bar
  // have something new to show.
  publish(file, {{"first problem", 0}, {"second problem", 1, false, 1}});
  EXPECT_TRUE(shows("second problem"));
  EXPECT_EQ(w.renders_of(content), content_renders);
  EXPECT_GT(w.renders_of(bar), bar_renders);
}

// A server publishes after every parse, mostly what it published before: each publish is
// an event, but one that repeats the last asks for no frame and draws no view anew.
TEST_F(ProblemsListTest, ARepeatedPublishIsAnEventThatDrawsNothing) {
  start_python();
  const fs::path file = write("py/a.py", "a = 1\nb = 2\n");
  // Uses the server's own receive in place of the fixture's deliver, which calls the handler and
  // emits by itself. It also leaves the clock alone, so the test can ask whether a redraw is
  // wanted before any time passes.
  const auto through_the_server = [&](const std::string& message) {
    lsp::Json diagnostics = lsp::Json::array();
    diagnostics.push_back(
        {{"range",
          {{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 5}}}}},
         {"severity", 2},
         {"message", message}});
    lsp::Json item = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", "file://" + file.string()}, {"diagnostics", diagnostics}}}};
    server->update(app->app(), [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      s.receive(lsp::transport::Incoming{item}, cx);
    });
    app->run_until_parked();
  };
  int events = 0;
  // Counts only changes to this file. The subscription is held in a local for the whole test, and
  // the callback returns true to go on listening.
  gui::Subscription counting = app->app().subscribe<lsp::ServerEvent>(
      *server, [&](auto, const lsp::ServerEvent& e, gui::App&) {
        if (e.kind == lsp::ServerEvent::Kind::DiagnosticsChanged && e.path == file) ++events;
        return true;
      });
  through_the_server("first problem");
  EXPECT_EQ(events, 1);
  ASSERT_TRUE(shows("first problem"));
  settle();
  const gui::Window& w = window->window();
  const gui::EntityId bar = ws().status_view.id(), panel = ws().bottom_view.id();
  const uint64_t bar_renders = w.renders_of(bar), panel_renders = w.renders_of(panel);

  // The same message again: the event count rises, yet no redraw may be pending. That is asked
  // before the clock moves and a frame is drawn by hand, after which the render counts show that
  // neither view was built again.
  through_the_server("first problem");
  EXPECT_EQ(events, 2);
  EXPECT_FALSE(w.needs_redraw());
  app->advance_clock(gui::milliseconds(100));
  window->draw();
  EXPECT_EQ(w.renders_of(bar), bar_renders);
  EXPECT_EQ(w.renders_of(panel), panel_renders);

  // A different message must still get through, which shows that the equal counts above come from
  // the repeat and not from a panel that has stopped updating.
  through_the_server("second problem");
  EXPECT_EQ(events, 3);
  EXPECT_TRUE(shows("second problem"));
  EXPECT_GT(w.renders_of(panel), panel_renders);
}

// With the bottom panel never opened, new diagnostics draw the status bar's counts anew
// and nothing else.
TEST_F(ProblemsListTest, NewDiagnosticsWithoutThePanelRedrawOnlyTheStatusBar) {
  start_python(false);
  const fs::path file = write("py/a.py", "a = 1\nb = 2\n");
  settle();
  // Sets the precondition: no panel view exists yet. The same check at the end shows that
  // publishing does not create one.
  ASSERT_FALSE(ws().bottom_view);
  const gui::Window& w = window->window();
  const gui::EntityId content = workspace::overlay_state(ws()).content.id(),
                      bar = ws().status_view.id();
  const uint64_t content_renders = w.renders_of(content), bar_renders = w.renders_of(bar);

  publish(file, {{"first problem", 0}});
  settle();
  EXPECT_EQ(w.renders_of(content), content_renders);
  EXPECT_GT(w.renders_of(bar), bar_renders);
  EXPECT_FALSE(ws().bottom_view);
}

// The rows' heights are kept between frames; they follow a new zoom.
TEST_F(ProblemsListTest, KeptRowHeightsFollowTheZoom) {
  start_python();
  const fs::path file = write("py/kept.py", "  a = 1\n  b = 2\n");
  publish(file, {{"first", 0}, {"second", 1}});
  // Reads the rem size afresh on each call, so the same check serves both zooms. Both problems sit
  // on lines with text, hence the fixed true for the snippet.
  const auto expect_heights = [&] {
    const auto groups = workspace::problems::collect_problems(ws(), app->app());
    ASSERT_EQ(groups.size(), 1u);
    const float rem = window->window().rem_size();
    for (size_t i = 0; i < 2; ++i) {
      const auto row = bounds("problem-kept.py-" + std::to_string(i));
      ASSERT_TRUE(row);
      EXPECT_NEAR(row->size.height,
                  workspace::problems::problem_row_height(groups[0].diagnostics[i], true, rem), 0.5)
          << "row " << i;
    }
  };
  expect_heights();
  window->window().set_rem_size(20);
  // Asks for a new frame, so the rows are laid out at the new size before they are measured.
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  {
    SCOPED_TRACE("a new zoom");
    expect_heights();
  }
}

// The groups the list draws are kept between frames and rebuilt file by file; after
// every kind of change they are what gathering all the servers' diagnostics anew gives.
TEST_F(ProblemsListTest, KeptGroupsMatchAFreshGatheringAfterEveryChange) {
  start_python();
  // The project's root is the "py" directory, so a.py and b.py are inside it and the file under
  // "elsewhere" is beside it.
  const fs::path a = write("py/a.py", "  a = 1\n"), b = write("py/b.py", "  b = 1\n");
  const fs::path outside = write("elsewhere/c.py", "  c = 1\n");
  // The steps build on each other: each change acts on what the earlier ones left, and the
  // expected files hold only in this order.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> files;  // in the list's order
  };
  const Step steps[] = {
      {"warnings in two files",
       [&] {
         // b.py is published first but listed second: between files without errors the path
         // decides, not the time of arrival.
         publish(b, {{"b warning", 0}});
         publish(a, {{"a warning", 0}, {"a second", 0}});
       },
       {"a.py", "b.py"}},
      {"an error puts its file first",
       [&] {
         publish(b, {{"b error", 0, false, 1}});
       },
       {"b.py", "a.py"}},
      {"hints alone are left out",
       [&] {
         // This replaces both of the file's warnings, so nothing but a hint is left and the file
         // drops out.
         publish(a, {{"a hint", 0, false, 4}});
       },
       {"b.py"}},
      {"a file outside the project is left out",
       [&] {
         publish(outside, {{"c", 0}});
       },
       {"b.py"}},
      {"a file comes back",
       [&] {
         publish(a, {{"a again", 0}});
       },
       {"b.py", "a.py"}},
      {"a longer list replaces a file's",
       [&] {
         // Both files now have one error each, so the order falls back to the path and a.py leads
         // again.
         publish(a, {{"a first", 0, true}, {"a second", 0}, {"a third", 0, true, 1}});
       },
       {"a.py", "b.py"}},
      {"a shorter list replaces a file's",
       [&] {
         // The error goes with the longer list, leaving a.py a warning only, so b.py with its
         // error moves ahead.
         publish(a, {{"a last", 0}});
       },
       {"b.py", "a.py"}},
      {"an empty publish drops a file", [&] { publish(b, {}); }, {"a.py"}},
      {"the server's end drops everything", [&] { deliver(lsp::transport::Incoming::end()); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The kept groups are read right after the change, before the fresh gathering, so they have to
    // be up to date on their own.
    const auto& kept = workspace::problems::problem_groups(ws(), app->app());
    const auto fresh = workspace::problems::collect_problems(ws(), app->app());
    std::vector<std::string> files;
    for (const auto& g : kept) files.push_back(g.display_path);
    EXPECT_EQ(files, step.files);
    // Stops here on a mismatch, since the loop below indexes both lists by the same position.
    ASSERT_EQ(kept.size(), fresh.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].path, fresh[i].path);
      EXPECT_EQ(kept[i].error_count, fresh[i].error_count);
      EXPECT_EQ(kept[i].diagnostics, fresh[i].diagnostics);
    }
  }
}

// A span gives the first line, the line past the last, and the heights left out above and below.
// Those two heights and the lines between add up to the total, 150 here.
TEST(ProblemsListSpan, TakesTheLinesInAndNearTheView) {
  using workspace::problems::LineSpan;
  using workspace::problems::visible_span;
  const std::vector<float> heights = {10, 20, 30, 40, 50};  // tops 0, 10, 30, 60, 100
  struct Case {
    const char* what;
    float offset, viewport, beyond;
    LineSpan span;
  };
  const Case cases[] = {
      {"all in view", 0, 500, 0, {0, 5, 0, 0}},
      {"the top", 0, 25, 0, {0, 2, 0, 120}},
      {"the middle", 35, 30, 0, {2, 4, 30, 50}},
      {"a line that ends at the view's top is out", 30, 10, 0, {2, 3, 30, 90}},
      {"with a margin", 35, 20, 10, {1, 4, 10, 50}},
      {"scrolled past the end", 400, 50, 0, {5, 5, 150, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(visible_span(heights, c.offset, c.viewport, c.beyond), c.span);
  }
  // Without any lines the result is the default span, whatever the viewport and margin.
  EXPECT_EQ(visible_span({}, 0, 100, 10), LineSpan{});
}

}  // namespace
