// An editor in a 1512 × 870 test window that benchmarks draw and rasterise frame by
// frame, as the running program would.
#pragma once

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <optional>
#include <string_view>

#include "actions/register.h"
#include "editor/editor.h"
#include "gui/qt/painter.h"
#include "gui/test.h"

namespace bench {

// Draws one editor's frames into an image of the window's size. show() must come before frame(),
// as it makes the editor and the window; a later show() puts a new editor in the same window.
struct EditorWindow {
  // Declared first so that it is destroyed last, after the window and the editor made from it.
  gui::test::TestApp t;
  gui::Entity<editor::Editor> editor;
  std::optional<gui::test::TestWindow> window;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};

  EditorWindow() {
    // Runs once per process, however many EditorWindows are built; the key bindings are set for
    // each new app.
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    editor::key_bindings(t.app());
  }
  void show(std::string_view text, std::string_view name = "bench.cpp") {
    editor = t.app().create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
      return editor::Editor::create(std::filesystem::path(name), text, "/tmp", cx);
    });
    if (!window) {
      window.emplace(t.open_window(
          [this](gui::Window& w, gui::App& app) {
            editor.read(app).focus_handle.focus(w);
            return gui::AnyView(editor);
          },
          {1512, 870}));
    } else {
      window->window().set_root(gui::AnyView(editor));
      editor.read(t.app()).focus_handle.focus(window->window());
    }
  }
  void frame() {
    window->window().draw();
    // The image isn't cleared, so each frame paints over the last.
    QPainter p(&target);
    gui::qt::paint_scene(window->window().scene(), p);
  }
};

}  // namespace bench
