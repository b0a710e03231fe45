// Text elements: `text(s)` in the inherited style, `StyledText` with runs over byte
// ranges, and the truncation that single-line labels use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/any_element.h"
#include "gui/style.h"
#include "gui/text.h"

namespace gui {

// ---- text ----

// Text with runs of style over byte ranges; plain text is one run of the inherited style.
class StyledText : public Element {
 public:
  explicit StyledText(SharedString text) : text_(std::move(text)) {}
  // Runs as (byte range, refinement of the inherited style), in order.
  struct Highlight {
    size_t start = 0, end = 0;
    TextStyleRefinement style;
  };
  StyledText&& with_highlights(std::vector<Highlight> h) {
    highlights_ = std::move(h);
    return std::move(*this);
  }
  StyledText&& with_runs(std::vector<TextRun> runs) {
    runs_ = std::move(runs);
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;

 private:
  std::vector<TextRun> resolve_runs(const TextStyle& style) const;
  SharedString text_;
  std::vector<Highlight> highlights_;
  std::optional<std::vector<TextRun>> runs_;
  TextStyle style_;
  std::shared_ptr<std::vector<std::shared_ptr<const WrappedLine>>> lines_ =
      std::make_shared<std::vector<std::shared_ptr<const WrappedLine>>>();
  std::shared_ptr<const ShapedLine> truncated_;
};

inline StyledText text(SharedString t) {
  return StyledText(std::move(t));
}

// Texts cut at the end with "…" so that they fit `width`; used by single-line labels.
// Empty when even "…" is wider than `width`.
std::string truncate_to_width(TextSystem& ts, const std::string& text, float font_size,
                              const std::vector<TextRun>& runs, float width,
                              std::vector<TextRun>* cut_runs,
                              TextDirection direction = TextDirection::Auto);

}  // namespace gui
