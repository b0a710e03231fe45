// A diagnostic as the editor keeps it: the language server's report moved onto the
// editor's byte positions, so the text area can underline it, mark its line in the
// gutter and the scrollbar, and the hover card can list it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "buffer.h"

namespace editor {

// Severities, most severe first; the values order them.
inline constexpr std::uint8_t kSeverityError = 0;
inline constexpr std::uint8_t kSeverityWarning = 1;
inline constexpr std::uint8_t kSeverityInformation = 2;
inline constexpr std::uint8_t kSeverityHint = 3;

// One diagnostic of the editor's file, with byte positions on character boundaries.
struct EditorDiagnostic {
  std::string message;
  std::optional<std::string> source;
  std::optional<std::string> code;
  buffer::BufferPos start;
  buffer::BufferPos end;
  bool unnecessary = false;
  std::uint8_t severity = kSeverityError;
  bool operator==(const EditorDiagnostic&) const = default;
};

}  // namespace editor
