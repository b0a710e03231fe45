/*
 * Sends actions and key presses through a window's dispatch tree and checks who receives them and
 * in what order. The fixture builds a root, a middle node and a focused leaf, whose listeners
 * write to one shared log; global handlers and a recording text input show what happens outside
 * the tree. A key is tried against the bindings first, then goes to the key listener, and becomes
 * text only if neither took it. An action's bubble phase ends at the first handler that does not
 * call propagate(), which is how the tests choose where it stops.
 */
#include <gtest/gtest.h>

#include "actions/app_commands.h"
#include "actions/editor_commands.h"
#include "actions/orvane_commands.h"
#include "actions/register.h"
#include "gui/window.h"

namespace {

using gui::App;
using gui::DispatchPhase;
using gui::FocusHandle;
using gui::KeyBinding;
using gui::KeyDownEvent;
using gui::Keystroke;
using gui::Window;

// Records what reaches the text-input handler.
struct RecordingInput : gui::InputHandler {
  // Text in order of arrival; the range to replace is ignored, so each call appends.
  std::string typed;
  std::optional<gui::Utf16Selection> selected_text_range() override { return std::nullopt; }
  std::optional<gui::Utf16Range> marked_text_range() override { return std::nullopt; }
  std::optional<std::string> text_for_range(gui::Utf16Range, gui::Utf16Range*) override {
    return std::nullopt;
  }
  void replace_text_in_range(std::optional<gui::Utf16Range>, std::string_view text) override {
    typed += text;
  }
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range>, std::string_view,
                                      std::optional<gui::Utf16Range>) override {}
  void unmark_text() override {}
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range) override { return std::nullopt; }
  std::optional<size_t> character_index_for_point(gui::Point) override { return std::nullopt; }
};

// `produced` is the text the key press carries, apart from the key's name: "shift-y" comes with
// "Y". Left out, as for f9, the key has nothing to type.
KeyDownEvent key(std::string_view text, std::optional<std::string> produced = std::nullopt) {
  auto k = Keystroke::parse(text);
  EXPECT_TRUE(k.ok());
  k->key_char = std::move(produced);
  return {*k, false};
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    window = &app.add_window(std::make_unique<Window>(app, app.next_window_id()));
  }
  // Root "Workspace" > `middle` > leaf tracking `leaf_focus`, each logging actions.
  void build(const char* middle) {
    // The next tree already has its root, so the first context and listener go there without a
    // push_node. The commit then makes the finished tree the one that dispatch walks.
    auto& tree = window->next_tree();
    tree.set_key_context(gui::KeyContext::parse("Workspace"));
    listen(tree, "root");
    tree.push_node();
    tree.set_key_context(gui::KeyContext::parse(middle));
    listen(tree, middle);
    tree.push_node();
    tree.set_focus(leaf_focus.id());
    listen(tree, "leaf");
    tree.on_key_down([this](const KeyDownEvent& e, DispatchPhase phase, Window& w, App&) {
      if (phase == DispatchPhase::Bubble) log.push_back("key " + e.keystroke.key);
      // Only f9 ends here; other keys are logged and go on to the text input.
      if (phase == DispatchPhase::Bubble && e.keystroke.key == "f9") w.stop_propagation();
    });
    tree.pop_node();
    tree.pop_node();
    window->commit_dispatch_tree();
    window->focus(leaf_focus);
    // A new handler for each build starts with `typed` empty, while `log` carries over until a
    // test clears it.
    input = std::make_shared<RecordingInput>();
    window->handle_input(leaf_focus, input);
  }
  void listen(gui::DispatchTree& tree, std::string name) {
    tree.on_action(
        editor::Copy::static_type_id(),
        [this, name](const gui::Action&, DispatchPhase phase, Window&, App& app) {
          log.push_back(name + (phase == DispatchPhase::Capture ? " capture" : " bubble"));
          // Capture reaches the next node without this call, but a bubble ends here unless the
          // name matches.
          if (name == pass_through) app.propagate();
        });
  }

  App app;
  Window* window = nullptr;
  FocusHandle leaf_focus = FocusHandle::create();
  std::shared_ptr<RecordingInput> input;
  std::vector<std::string> log;
  // One name as given to listen(); while it is empty, the leaf keeps a bubbling Copy.
  std::string pass_through;
};

TEST_F(Dispatch, ActionsRunCaptureThenBubbleWithGlobalHandlersOutside) {
  auto sub = app.on_action<editor::Copy>([&](const editor::Copy&, DispatchPhase phase, App& app) {
    log.push_back(phase == DispatchPhase::Capture ? "global capture" : "global bubble");
    app.propagate();
  });
  pass_through = "leaf";
  build("Editor");
  EXPECT_TRUE(window->dispatch_action_now(editor::Copy()));
  // The leaf passes the action on and the Editor node keeps it, so neither the root nor the global
  // handler sees a bubble.
  EXPECT_EQ(log, (std::vector<std::string>{"global capture", "root capture", "Editor capture",
                                           "leaf capture", "leaf bubble", "Editor bubble"}));
  // Nobody on the chain takes it: the global bubble pass runs last.
  log.clear();
  pass_through = "everyone";
  // This tree replaces the built one and has a focused node but no listeners. The global handler
  // propagates too, so the dispatch reports the action as not handled.
  window->next_tree().push_node();
  window->next_tree().set_focus(leaf_focus.id());
  window->commit_dispatch_tree();
  EXPECT_FALSE(window->dispatch_action_now(editor::Copy()));
  EXPECT_EQ(log, (std::vector<std::string>{"global capture", "global bubble"}));
}

TEST_F(Dispatch, DeferredDispatchRunsAfterTheCurrentUpdate) {
  build("Editor");
  struct Palette {};
  auto palette = app.create<Palette>([](gui::Context<Palette>&) { return Palette{}; });
  palette.update(app, [&](Palette&, gui::Context<Palette>&) {
    // Inside an entity's update this call only queues the action; it has run by the time update()
    // returns. dispatch_action_now would run it on the spot.
    window->dispatch_action(editor::Copy());
    EXPECT_TRUE(log.empty());
  });
  EXPECT_FALSE(log.empty());
}

TEST_F(Dispatch, KeysGoToBindingsThenKeyListenersThenTextInput) {
  app.bind_keys({KeyBinding::make<editor::Copy>("secondary-c", "Editor")});
  build("Editor");
  window->dispatch_key_down(key("ctrl-c", "\x03"));
  // Had the key also reached the leaf's key listener, "key c" would be the last entry.
  EXPECT_EQ(log.back(), "leaf bubble");
  log.clear();
  window->dispatch_key_down(key("f9"));  // a key listener takes it
  EXPECT_EQ(log, (std::vector<std::string>{"key f9"}));
  window->dispatch_key_down(key("x", "x"));
  // The text typed is the produced "Y", not the key's name "y".
  window->dispatch_key_down(key("shift-y", "Y"));
  window->dispatch_key_down(key("ctrl-z", "\x1a"));  // a chord types nothing
  EXPECT_EQ(input->typed, "xY");
}

TEST_F(Dispatch, ADeclinedActionLetsTheNextBindingRun) {
  // Both bindings match escape under the Editor node, and the one with the context is tried first
  // although it was added last.
  app.bind_keys({KeyBinding::make<orvane::ZoomIn>("escape"),
                 KeyBinding::make<editor::Copy>("escape", "Editor")});
  int zoomed = 0;
  auto sub = app.on_action<orvane::ZoomIn>([&](const orvane::ZoomIn&, DispatchPhase p, App&) {
    if (p == DispatchPhase::Bubble) ++zoomed;
  });
  pass_through = "leaf";
  build("Editor");
  window->dispatch_key_down(key("escape"));
  EXPECT_EQ(zoomed, 0);  // the Editor node took it
  pass_through = "everyone";
  log.clear();
  // One node now holds both the context and the focus, with no listener for Copy. The Editor
  // binding still matches but nobody takes its action, so the same key press falls through to
  // ZoomIn.
  window->next_tree().push_node();
  window->next_tree().set_key_context(gui::KeyContext::parse("Editor"));
  window->next_tree().set_focus(leaf_focus.id());
  window->commit_dispatch_tree();
  window->dispatch_key_down(key("escape"));
  EXPECT_EQ(zoomed, 1);
}

TEST_F(Dispatch, QuitReachesEveryFocusButTheTerminal) {
  actions::register_all();
  // Under a Terminal node NoAction cancels the general quit binding, and the key goes on as if
  // unbound.
  app.bind_keys({KeyBinding::make<gui::NoAction>("ctrl-q", "Terminal"),
                 KeyBinding::make<app::Quit>("secondary-q")});
  int quits = 0;
  auto sub = app.on_action<app::Quit>([&](const app::Quit&, DispatchPhase phase, App&) {
    if (phase == DispatchPhase::Bubble) ++quits;
  });
  build("Editor");
  window->dispatch_key_down(key("ctrl-q", "\x11"));
  EXPECT_EQ(quits, 1);
  build("Terminal");
  window->dispatch_key_down(key("ctrl-q", "\x11"));
  // Still the one quit counted under the Editor node.
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(log.back(), "key q");  // the terminal's key listener sees it
}

TEST_F(Dispatch, NoActionLetsPrintableKeysReachTextInput) {
  app.bind_keys({KeyBinding::make<orvane::ToggleSettings>("secondary-,"),
                 KeyBinding::make<editor::Copy>("a"),
                 KeyBinding::make<gui::NoAction>("a", "Terminal")});
  build("Terminal");
  window->dispatch_key_down(key("a", "a"));
  EXPECT_EQ(input->typed, "a");
  // No Copy entry comes before the key: the binding is masked, not run and declined.
  EXPECT_EQ(log, (std::vector<std::string>{"key a"}));
}

TEST_F(Dispatch, ShortcutShownForTheFocusChain) {
  app.bind_keys({KeyBinding::make<editor::Copy>("secondary-c", "Editor"),
                 KeyBinding::make<editor::Copy>("ctrl-insert", "Editor")});
  build("Editor");
  auto* b = window->binding_for_action(editor::Copy());
  ASSERT_NE(b, nullptr);
  // Both bindings fit the Editor context, and the one added later is the one reported.
  EXPECT_EQ(b->keystrokes[0].key, "insert");
  build("Terminal");
  // Neither binding's context is on the focus chain now, so there is no shortcut to show.
  EXPECT_EQ(window->binding_for_action(editor::Copy()), nullptr);
}

}  // namespace
