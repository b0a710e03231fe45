// The whole window for the benchmarks that time it: a root view made in a test window or
// in a window the application opens itself. The root is only declared here, so that a
// change to workspace/orvane.h compiles window_fixture.cpp alone of the benchmarks; they
// read the root through workspace/facts.h and the features' headers, and set up what no
// operation sets through the functions below.
#pragma once

#include <filesystem>
#include <optional>

#include "gui/entity.h"
#include "gui/test.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace bench {

using Root = gui::Entity<workspace::Orvane>;

// A test window of `size` showing a new root view, kept in `root`, made with `path` as the
// first command-line argument.
gui::test::TestWindow open_root(gui::test::TestApp& t, Root& root,
                                std::optional<std::filesystem::path> path,
                                gui::Size size = {1512, 870});
// The same in a window the application opens itself: a test window's draw would also wait
// for the background work, which a first frame does not need.
gui::Window* open_root_window(gui::App& app, Root& root, std::optional<std::filesystem::path> path,
                              gui::Size size);

// Opens the assistant panel at once or, given `opening_since`, as an opening that started
// then: the next frame stands at that point of its animation.
void open_assistant(workspace::Orvane& o, std::optional<gui::Instant> opening_since = std::nullopt);

// How often the window's periodic pass looks at the projects' trees and git.
gui::Duration tree_refresh_interval();

}  // namespace bench
