#include "syntax/styled_runs.h"

#include <algorithm>
#include <array>
#include <set>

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

// The items covering a sweep's position, found in one pass over the sorted cut points:
// items join when the sweep reaches their start and leave lazily once they end, so each
// item is inserted and removed once whatever the number of cuts.
template <class Item, class Less>
class CoverSweep {
 public:
  CoverSweep(std::span<const Item> items, Less less) : items_(items), active_(less) {
    order_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].start < items[i].end) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].start < items[b].start; });
  }

  // The first item in the set's order covering `offset`; offsets must not decrease.
  const Item* at(std::size_t offset) {
    for (; next_ < order_.size() && items_[order_[next_]].start <= offset; ++next_)
      active_.insert(order_[next_]);
    while (!active_.empty() && items_[*active_.begin()].end <= offset)
      active_.erase(active_.begin());
    return active_.empty() ? nullptr : &items_[*active_.begin()];
  }

 private:
  std::span<const Item> items_;
  std::vector<std::size_t> order_;
  std::size_t next_ = 0;
  std::set<std::size_t, Less> active_;
};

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

  // Spans in list order; marks by severity, then list order.
  auto by_index = [](std::size_t a, std::size_t b) { return a < b; };
  auto by_severity = [marks](std::size_t a, std::size_t b) {
    return marks[a].severity != marks[b].severity ? marks[a].severity < marks[b].severity : a < b;
  };
  CoverSweep span_at(spans, by_index);
  CoverSweep mark_at(marks, by_severity);

  std::vector<StyledRun> runs;
  runs.reserve(cuts.size());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    std::size_t a = cuts[i];
    std::size_t b = cuts[i + 1];
    StyledRun run;
    std::string_view text = line.substr(a, b - a);
    run.length =
        text.size() + 3 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
    const HighlightSpan* span = span_at.at(a);
    run.color = token_color(span == nullptr ? TokenKind::Plain : span->kind);
    const DiagnosticMark* mark = mark_at.at(a);
    if (mark != nullptr && mark->severity != kNoSeverity) {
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
