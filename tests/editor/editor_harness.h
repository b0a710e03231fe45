// An editor in a window with the default key bindings, driven by keystrokes and typed
// text the way the text area would deliver them, on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "actions/register.h"
#include "editor/editor.h"
#include "editor/input.h"
#include "editor/keys.h"
#include "editor/motion.h"
#include "editor/view.h"
#include "gui/platform.h"
#include "support/recording_platform.h"
#include "text/unicode.h"

namespace editor_test {

class EditorHarness {
 public:
  explicit EditorHarness(std::string_view text, std::optional<std::filesystem::path> path =
                                                    std::filesystem::path("main.rs")) {
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    app.use_manual_clock();
    clipboard_ = &test_support::install_recording_platform(app);
    editor::key_bindings(app);
    editor = app.create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(path, text, "/project", cx);
    });
    window.focus(ed().focus_handle);
    app.run_until_parked();
    frame();
  }

  // Builds this frame's dispatch tree: the text area and, while open, the find bar
  // beside it with its two inputs; registers the text area's input handler.
  void frame() {
    auto& tree = window.next_tree();
    const editor::Editor& e = ed();
    tree.push_node();
    tree.set_key_context(key_context(e));
    tree.set_focus(e.focus_handle.id());
    editor::on_actions(tree, editor.downgrade());
    tree.pop_node();
    if (e.find) {
      tree.push_node();
      tree.set_key_context(gui::KeyContext::parse("FindBar"));
      editor::on_find_bar_actions(tree, editor.downgrade());
      for (const auto* field : {&e.find->find_input, &e.find->replace_input}) {
        tree.push_node();
        tree.set_key_context(gui::KeyContext::parse("TextInput"));
        tree.set_focus(field->focus.id());
        tree.pop_node();
      }
      tree.pop_node();
    }
    window.commit_dispatch_tree();
    window.handle_input(e.focus_handle,
                        std::make_shared<editor::EditorInputHandler>(app, editor.downgrade()));
    // As the text area's paint does: a focused editor's caret blinks.
    editor.update(app, [&](editor::Editor& e, auto& cx) {
      e.focused = window.focused() == e.focus_handle.id();
      if (e.focused && !e.blink_task.is_pending()) restart_blink(e, cx);
    });
  }

  // Presses space-separated keystrokes ("secondary-z shift-left"), one frame each.
  void keys(std::string_view strokes) {
    std::istringstream in{std::string(strokes)};
    std::string stroke;
    while (in >> stroke) {
      auto parsed = gui::Keystroke::parse(stroke);
      ASSERT_TRUE(parsed.ok()) << stroke;
      window.dispatch_key_down(gui::KeyDownEvent{*parsed});
      app.run_until_parked();
      frame();
    }
  }

  // Types each character of the text through the input handler, one frame each.
  void type(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = text::decode_at(text, i).length;
      window.input_handler()->replace_text_in_range(std::nullopt, text.substr(i, n));
      app.run_until_parked();
      frame();
      i += n;
    }
  }

  // Runs `fn` inside an update of the editor, then lets the frame settle.
  template <class F>
  auto update(F&& fn) {
    using R = decltype(editor.update(app, std::forward<F>(fn)));
    if constexpr (std::is_void_v<R>) {
      editor.update(app, std::forward<F>(fn));
      settle();
    } else {
      R r = editor.update(app, std::forward<F>(fn));
      settle();
      return r;
    }
  }

  void settle() {
    app.run_until_parked();
    frame();
  }

  void advance(int ms) {
    app.advance_clock(gui::milliseconds(ms));
    frame();
  }

  const editor::Editor& ed() const { return editor.read(app); }
  std::string text() const { return ed().buffer.text(); }
  text::BufferPos cursor() const { return ed().cursor; }
  text::BufferPos anchor() const { return ed().anchor; }
  void place(text::BufferPos cursor, std::optional<text::BufferPos> anchor = std::nullopt) {
    update([&](editor::Editor& e, auto&) {
      e.cursor = cursor;
      e.anchor = anchor.value_or(cursor);
      e.last_edit_at.reset();
    });
  }
  std::optional<std::string> clipboard() const {
    return clipboard_->clipboard ? clipboard_->clipboard->text() : std::nullopt;
  }
  void set_clipboard(std::string text) {
    clipboard_->clipboard = gui::ClipboardItem::of_text(std::move(text));
  }

  gui::App app;
  gui::Window window{app, 1};
  gui::Entity<editor::Editor> editor;

 private:
  test_support::RecordingPlatform* clipboard_ = nullptr;
};

}  // namespace editor_test
