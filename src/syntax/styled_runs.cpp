#include "syntax/styled_runs.h"

#include <algorithm>
#include <array>

namespace syntax {

namespace {

constexpr std::array<std::uint32_t, 9> kTokenColors{
    0xD4D4D3,  // Plain
    0xC58BD6,  // Keyword
    0xE2BD76,  // Constant
    0x9FC79A,  // String
    0xE2BD76,  // Number
    0x6B6B6A,  // Comment
    0x7FB3D9,  // Type
    0xDEA583,  // Function
    0x9A9A99,  // Punctuation
};

// Underline colours of errors, warnings and information; hints are not underlined.
constexpr std::array<std::uint32_t, 3> kUnderlineColors{0xF0646E, 0xE5B358, 0x6FB0E0};

constexpr float kUnderlineThickness = 1.4f;
constexpr float kFadedAlpha = 0.5f;

template <class T>
bool covers(const T& item, std::size_t offset) {
  return item.start <= offset && offset < item.end;
}

// The most severe mark covering the offset, the earlier one on a tie.
const DiagnosticMark* mark_at(std::span<const DiagnosticMark> marks, std::size_t offset) {
  const DiagnosticMark* best = nullptr;
  for (const DiagnosticMark& m : marks)
    if (covers(m, offset) && (best == nullptr || m.severity < best->severity)) best = &m;
  return best != nullptr && best->severity != kNoSeverity ? best : nullptr;
}

}  // namespace

std::uint32_t token_color(TokenKind kind) {
  return kTokenColors[static_cast<std::size_t>(kind)];
}

std::vector<StyledRun> split_styled_runs(std::string_view line,
                                         std::span<const HighlightSpan> spans,
                                         std::span<const DiagnosticMark> marks, float unit) {
  std::size_t len = line.size();
  std::vector<std::size_t> cuts{0, len};
  cuts.reserve(2 + 2 * (spans.size() + marks.size()));
  for (const HighlightSpan& s : spans) {
    cuts.push_back(std::min(s.start, len));
    cuts.push_back(std::min(s.end, len));
  }
  for (const DiagnosticMark& m : marks) {
    cuts.push_back(std::min(m.start, len));
    cuts.push_back(std::min(m.end, len));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::vector<StyledRun> runs;
  runs.reserve(cuts.size());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    std::size_t a = cuts[i];
    std::size_t b = cuts[i + 1];
    StyledRun run;
    std::string_view text = line.substr(a, b - a);
    run.length =
        text.size() + 3 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
    auto span =
        std::find_if(spans.begin(), spans.end(), [a](const auto& s) { return covers(s, a); });
    run.color = token_color(span == spans.end() ? TokenKind::Plain : span->kind);
    if (const DiagnosticMark* mark = mark_at(marks, a)) {
      if (mark->faded) run.alpha = kFadedAlpha;
      if (mark->severity < kUnderlineColors.size())
        run.underline =
            Underline{kUnderlineColors[mark->severity], kUnderlineThickness * unit, true};
    }
    runs.push_back(run);
  }
  return runs;
}

}  // namespace syntax
