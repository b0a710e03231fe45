// A window whose root view draws what a test builds, on a black background in white
// 16 px text with 20 px rows, with the embedded assets as the app's asset source; and
// lookups of what the last frame painted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/scene.h"
#include "gui/test.h"
#include "ui/assets.h"

namespace test_support {

struct BuiltView {
  std::function<gui::AnyElement(gui::Window&)> build;
  gui::AnyElement render(gui::Window& window, gui::Context<BuiltView>&) {
    return gui::div()
        .size_full()
        .bg(gui::rgb(0x000000))
        .text_color(gui::rgb(0xffffff))
        .text_size(gui::px(16))
        .line_height(gui::px(20))
        .child(build(window));
  }
};

inline gui::test::TestWindow open_built(gui::test::TestApp& t,
                                        std::function<gui::AnyElement(gui::Window&)> build,
                                        gui::Size size = {800, 600}) {
  t.app().set_asset_source(ui::asset_source());
  auto view = t.app().create<BuiltView>(
      [&](gui::Context<BuiltView>&) { return BuiltView{std::move(build)}; });
  return t.open_window([view](gui::Window&, gui::App&) { return gui::AnyView(view); }, size);
}

// The primitives of one kind in the last frame, in paint order.
template <class P>
std::vector<P> painted(const gui::Window& window) {
  std::vector<P> found;
  for (const auto& p : window.scene().primitives) {
    if (const auto* prim = std::get_if<P>(&p.kind)) found.push_back(*prim);
  }
  return found;
}

}  // namespace test_support
