// The hover card's window tests: an editor at kFile in a window, linked to a server
// entity with no process behind it; the pointer moves through the window and the
// 380 ms rest runs on the manual clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "loop_server.h"
#include "view_harness.h"

namespace hover_test {

using editor::Editor;
using editor_test::kFile;
using editor_test::LoopServer;
using text::BufferPos;

class HoverTest : public view_test::ViewTest {
 protected:
  // Opens `text` at kFile in a window, linked to a ready server.
  void link(const std::string& text,
            const std::string& capabilities = R"({"hoverProvider":true})") {
    open(text, kFile);
    server.emplace(t.app(), capabilities);
    update([&](Editor& e, auto& cx) { open_in_language_server(e, server->entity, cx); });
    server->written();
  }
  // A point just right of the left edge of the character at `pos`, mid-line.
  gui::Point over(BufferPos pos) { return point_at(pos); }
  // The left edge of `pos` at the top of its line.
  gui::Point edge_of(BufferPos pos) {
    gui::Point p = point_at(pos);
    return {p.x - 0.5f, p.y - lh() / 2};
  }
  void move_to(gui::Point p, std::optional<gui::MouseButton> button = std::nullopt) {
    window->simulate_mouse_move(p, button);
    t.run_until_parked();
  }
  void type(std::string_view text) {
    window->simulate_input(text);
    t.run_until_parked();
  }
  void keys(std::string_view strokes) {
    window->simulate_keystrokes(strokes);
    t.run_until_parked();
  }
  void advance(int ms) {
    t.advance_clock(gui::milliseconds(ms));
    window->draw();
  }

  std::optional<LoopServer> server;
};

}  // namespace hover_test
