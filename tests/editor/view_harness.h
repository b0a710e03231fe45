// An editor as the root view of a test window on the offscreen platform with the
// manual clock and the default key bindings: keystrokes, typed text, clicks and the
// wheel go in through the window; the editor's layout and each frame's layers come out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actions/register.h"
#include "editor/editor.h"
#include "editor/painted_texts.h"
#include "editor/text_area.h"
#include "gui/scene.h"
#include "gui/test.h"
#include "gui/text.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/text_input/text_input.h"

namespace view_test {

using text::BufferPos;

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    env_.set("XDG_CONFIG_HOME", (dir / "config").string());
    saved_settings_ = settings::current();
    // As at start-up: the editor's bindings win where both apply.
    ui::text_input::key_bindings(t.app());
    editor::key_bindings(t.app());
  }
  ~ViewTest() override { settings::replace_current(saved_settings_); }

  // Opens `text` in an editor that fills a window of `size`, focused.
  gui::test::TestWindow& open(const std::string& text,
                              std::optional<std::filesystem::path> path = "main.cpp",
                              gui::Size size = {800, 600}) {
    editor = t.app().create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(path, text, dir.path(), cx);
    });
    window.emplace(t.open_window(
        [this](gui::Window& w, gui::App& app) {
          editor.read(app).focus_handle.focus(w);
          return gui::AnyView(editor);
        },
        size));
    window->draw();
    return *window;
  }

  const editor::Editor& ed() { return editor.read(t.app()); }
  const editor::TextAreaLayout& layout() { return *ed().layout; }
  float lh() { return layout().line_height; }
  float cw() { return layout().char_width; }

  // Changes the editor, then draws.
  template <class F>
  void update(F&& fn) {
    editor.update(t.app(), std::forward<F>(fn));
    t.run_until_parked();
    window->draw();
  }
  void place(BufferPos cursor, std::optional<BufferPos> anchor = std::nullopt) {
    update([&](editor::Editor& e, auto&) {
      e.cursor = cursor;
      e.anchor = anchor.value_or(cursor);
    });
  }
  void advance(int ms) { t.advance_clock(gui::milliseconds(ms)); }

  // The layers of a fresh layout of the editor in its current bounds.
  editor::TextAreaFrame frame(bool focused = true) {
    auto& app = t.app();
    auto metrics = editor::TextMetrics::measure(window->window().rem_size(),
                                                settings::current().editor_font_size,
                                                settings::code_font(), app.text_system());
    gui::Bounds bounds = layout().bounds;
    return editor.update(app, [&](editor::Editor& e, auto&) {
      return editor::layout_text_area(e, metrics, bounds, focused, app.text_system(), app.now());
    });
  }

  // The window point of a text position: its column x, the middle of its line.
  gui::Point point_at(BufferPos pos) {
    const auto& l = layout();
    const auto& shaped = *l.lines.at(pos.line - l.first_line);
    std::string text(line_text(ed(), pos.line));
    float x = editor::column_x(shaped, text, pos.column);
    return {l.text_origin_x - ed().scroll_x + x + 0.5f,
            static_cast<float>(pos.line) * lh() + l.bounds.top() - ed().scroll_y + lh() / 2};
  }

  void set_settings(const std::function<void(settings::Settings&)>& change) {
    auto s = settings::current();
    change(s);
    settings::replace_current(s);
  }

  test_support::TempDir dir;
  test_support::ScopedEnv env_;
  settings::Settings saved_settings_;
  gui::test::TestApp t;
  gui::Entity<editor::Editor> editor;
  std::optional<gui::test::TestWindow> window;
};

// `count` lines of `line`, joined by line feeds.
inline std::string repeat_lines(std::size_t count, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace view_test
