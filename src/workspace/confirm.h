// Confirmations that act on the project they were asked about: an answer given after
// the user switched to another project still acts on the first one (or on none when it
// is gone), never on whichever project is active by then.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "gui/forward.h"
#include "gui/platform.h"

namespace workspace {

class Orvane;
namespace git_panel {
struct GitOp;
}  // namespace git_panel

// The position of the first project with `root` (paths compared component by component).
std::optional<size_t> project_index(const Orvane& self, const std::filesystem::path& root);

// What a confirmation does with its answer: the chosen button and the root of the project
// it was asked about.
using Confirmed = std::function<void(size_t choice, const std::filesystem::path& root, Orvane& self,
                                     gui::Context<Orvane>& cx)>;

// Asks `request` about the active project; `then` gets the answer and that project's
// root, and is not called without an answer or when the project is gone by then.
void confirm_for_active_project(Orvane& self, gui::PromptRequest request, gui::Window& window,
                                gui::Context<Orvane>& cx, Confirmed then);

// Starts `op` in the project with `root`; ignored without one or while another git
// operation runs.
void run_git_op_in(Orvane& self, const std::filesystem::path& root, git_panel::GitOp op,
                   gui::Context<Orvane>& cx);

}  // namespace workspace
