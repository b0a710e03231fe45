// A diagnostic as the editor keeps it: the language server's report moved onto the
// editor's byte positions, so the text area can underline it, mark its line in the
// gutter and the scrollbar, and the hover card can list it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "syntax/styled_runs.h"
#include "text/buffer.h"

namespace editor {

// Severities, most severe first; the values order them. They are the ones the styled
// runs colour underlines by.
using syntax::kSeverityError;
using syntax::kSeverityHint;
using syntax::kSeverityInformation;
using syntax::kSeverityWarning;

// One diagnostic of the editor's file, with byte positions on character boundaries.
struct EditorDiagnostic {
  std::string message;
  std::optional<std::string> source{};
  std::optional<std::string> code{};
  text::BufferPos start{};
  text::BufferPos end{};
  bool unnecessary = false;
  std::uint8_t severity = kSeverityError;
  bool operator==(const EditorDiagnostic&) const = default;
};

}  // namespace editor
