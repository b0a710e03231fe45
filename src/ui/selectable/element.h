// `SelectableText`: a read-only paragraph of styled text that shares a `TextSelection`
// with its sibling paragraphs. It paints the selected bytes on the selection colour,
// registers itself in the selection's registry as it is prepared, shows the I-beam (the
// pointing hand over links), and handles presses, drags and releases: the first
// paragraph of a frame registers the window-wide listeners, every paragraph its own
// press. A plain click on a link opens it when it is a web address.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "ui/selectable/selection.h"
#include "ui/text_block.h"

namespace ui::selectable {

// The paragraph element.
class SelectableText : public gui::Element {
 public:
  SelectableText(std::string id, gui::SharedString text, TextSelection selection)
      : id_(std::move(id)), text_(std::move(text)), selection_(std::move(selection)) {}

  // Runs covering the text; without them one run in the inherited style covers it.
  SelectableText&& with_runs(std::vector<gui::TextRun> runs) {
    runs_ = std::move(runs);
    return std::move(*this);
  }
  SelectableText&& with_links(std::vector<TextLink> links) {
    links_ = std::move(links);
    return std::move(*this);
  }
  // The group of paragraphs it belongs to (a row of a list that lays out only some).
  SelectableText&& in_group(std::size_t group) {
    group_ = group;
    return std::move(*this);
  }

  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;

 private:
  std::string id_;
  gui::SharedString text_;
  std::vector<TextLink> links_;
  std::optional<std::vector<gui::TextRun>> runs_;
  TextSelection selection_;
  std::size_t group_ = 0;
  ui::LaidOutText laid_out_;
  gui::HitboxId hitbox_ = 0;
  bool is_first_ = false;
};

// The container of an owner's paragraphs: the key context "SelectableText", tracking
// the selection's focus handle, copying the selected text as plain text and selecting
// every paragraph of the frame. The owner still calls `begin_frame` in each render.
gui::Div selection_container(const TextSelection& selection);

// The default bindings: "secondary-c" copies, "secondary-a" selects all.
void key_bindings(gui::App& app);

// The runs with the bytes [start, end) on the selection colour, fonts and colours kept.
std::vector<gui::TextRun> highlight_runs(const std::vector<gui::TextRun>& runs, std::size_t start,
                                         std::size_t end);

}  // namespace ui::selectable
