// Fixing one diagnostic at its place in the file (defined in problems/fix.cpp).
#pragma once

#include <filesystem>

#include "gui/forward.h"

namespace lsp {
struct Diagnostic;
}  // namespace lsp

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::problems {

// Opens the file at a diagnostic and asks for its fix.
void fix_diagnostic_in_editor(Orvane& ws, const std::filesystem::path& path,
                              const lsp::Diagnostic& d, gui::Window& window,
                              gui::Context<Orvane>& cx);

}  // namespace workspace::problems
