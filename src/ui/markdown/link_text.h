// Styled text with clickable links, for markdown drawn without a shared selection: the
// pointer turns into a pointing hand over a link, and a click whose press and release
// both land inside the same link opens its URL when it is a web address.
#pragma once

#include <string>
#include <vector>

#include "gui/element.h"
#include "ui/selectable/selection.h"
#include "ui/text_block.h"

namespace ui::markdown {

// The text element; `id` keys the pressed link across frames.
class LinkText : public gui::Element {
 public:
  LinkText(std::string id, gui::SharedString text, std::vector<gui::TextRun> runs,
           std::vector<ui::selectable::TextLink> links)
      : id_(std::move(id)),
        text_(std::move(text)),
        runs_(std::move(runs)),
        links_(std::move(links)) {}

  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;

 private:
  // The link under the press of the current click, kept under the element's id.
  struct Pressed {
    std::optional<std::size_t> link;
  };

  std::string id_;
  gui::SharedString text_;
  std::vector<gui::TextRun> runs_;
  std::vector<ui::selectable::TextLink> links_;
  ui::LaidOutText laid_out_;
  gui::HitboxId hitbox_ = 0;
  std::shared_ptr<Pressed> pressed_;
};

}  // namespace ui::markdown
