// Styled text runs: one line of code with its spans and diagnostic marks cut into the
// stretches the UI draws, each with one text colour and an optional wavy underline.
// Colours are 0xRRGGBB; the drawing layer adds the font and converts the colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/tokenizer.h"

namespace syntax {

// Diagnostic severities of a mark; kNoSeverity marks nothing.
inline constexpr std::uint8_t kSeverityError = 0;
inline constexpr std::uint8_t kSeverityWarning = 1;
inline constexpr std::uint8_t kSeverityInformation = 2;
inline constexpr std::uint8_t kSeverityHint = 3;
inline constexpr std::uint8_t kNoSeverity = 255;

// A diagnostic's stretch of a line: bytes [start, end), its severity, and whether it
// marks unnecessary code (shown faded).
struct DiagnosticMark {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint8_t severity = kSeverityError;
  bool faded = false;
};

// An underline under a run.
struct Underline {
  std::uint32_t color = 0;
  float thickness = 0;
  bool wavy = false;
  bool operator==(const Underline&) const = default;
};

// One stretch of a painted line: its length in bytes of the tab-expanded text, its text
// colour (0xRRGGBB with an alpha of 1, or 0.5 when faded) and its underline.
struct StyledRun {
  std::size_t length = 0;
  std::uint32_t color = 0;
  float alpha = 1;
  std::optional<Underline> underline;
  bool operator==(const StyledRun&) const = default;
};

// The colour of a token kind.
std::uint32_t token_color(TokenKind kind);

// The runs of a line (tabs not yet expanded), cut at every span and mark edge; `unit`
// scales the underline's thickness.
std::vector<StyledRun> split_styled_runs(std::string_view line,
                                         std::span<const HighlightSpan> spans,
                                         std::span<const DiagnosticMark> marks, float unit);

}  // namespace syntax
