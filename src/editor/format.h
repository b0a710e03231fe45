// Formatting on command and before a save, as far as other files call it: the result of a
// request applied, and the text a server's edits would make (format.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace format {
struct FormatOutcome;
}

namespace lsp {
struct TextEdit;
}

namespace editor {

// Applies the result of the request `generation` made at `revision`.
void apply_formatted(Editor& e, std::uint64_t generation, std::uint64_t at_revision,
                     format::FormatOutcome outcome, const std::string& name,
                     gui::Context<Editor>& cx);
// The document as it would be after a language server's edits.
std::string text_with_edits(const Editor& e, std::vector<lsp::TextEdit> edits);

}  // namespace editor
