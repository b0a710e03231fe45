// The selection shared by a group of selectable paragraphs: where it started and where
// it ends (each a paragraph id and a byte offset), the paragraphs laid out in the
// current frame in document order, and the selected byte range of each paragraph,
// recomputed whenever the selection changes. Copies of a `TextSelection` share it.
// Paragraphs may come in numbered groups (the rows of a list that lays out only those in
// view): a selection whose end lies in a group not laid out spans the groups between,
// and the owner, which knows the text of those, copies it (`text_between`).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/shared_string.h"
#include "ui/text_block.h"

namespace ui::selectable {

// A position in one paragraph: its element id, a byte offset on a character boundary,
// and the paragraph's group. An empty id stands for the start of the group (offset 0)
// or its end (any other offset).
struct SelectionPoint {
  std::string id;
  std::size_t offset = 0;
  std::size_t group = 0;
  friend bool operator==(const SelectionPoint&, const SelectionPoint&) = default;
};

// The start and the end of group `group`.
SelectionPoint group_start(std::size_t group);
SelectionPoint group_end(std::size_t group);

// A paragraph's id and text as it would register them.
struct ParagraphText {
  std::string id;
  std::string text;
  friend bool operator==(const ParagraphText&, const ParagraphText&) = default;
};

// The text selected from `anchor` to `head` (in either order) in `groups`, the
// paragraphs of the groups from `first_group` on in document order, joined with line
// feeds as `selected_text` joins them; none when a point lies outside these groups or
// names a paragraph they lack, or when nothing is selected.
std::optional<std::string> text_between(const SelectionPoint& anchor, const SelectionPoint& head,
                                        std::size_t first_group,
                                        const std::vector<std::vector<ParagraphText>>& groups);

// The selected bytes [start, end) of one paragraph; never empty.
struct SelectedRange {
  std::string id;
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const SelectedRange&, const SelectedRange&) = default;
};

// A link inside a paragraph: bytes [start, end) of its text and the URL they open.
struct TextLink {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string url;
  friend bool operator==(const TextLink&, const TextLink&) = default;
};

// True when byte `index` lies inside one of the links.
bool on_link(const std::vector<TextLink>& links, std::size_t index);

// One paragraph as laid out in the current frame, with its layout and where it lies.
struct RegisteredText {
  std::string id;
  gui::SharedString text;
  std::shared_ptr<const ui::TextBlock> layout;
  gui::Bounds bounds;
  std::size_t group = 0;

  // The byte offset nearest to a window point, within the text.
  std::size_t index_at(gui::Point point) const;
};

// The state every paragraph of one owner shares.
struct TextSelectionState {
  std::optional<SelectionPoint> anchor;
  std::optional<SelectionPoint> head;
  // Paragraphs in the order they were prepared for painting: the document order.
  std::vector<RegisteredText> registry;
  std::vector<SelectedRange> ranges;
  // The link under the press that started the current gesture.
  std::optional<std::string> pending_link;
  bool dragging = false;

  // Rebuilds `ranges` from anchor, head and the registry.
  void recompute_ranges();
  // True when the paragraph's whole group lies between the groups of anchor and head.
  bool spans_group(std::size_t group) const;
  // The registry position of the first paragraph with this id.
  std::optional<std::size_t> find(std::string_view id) const;
  // Adds a paragraph laid out in this frame, or replaces the entry with its id.
  void register_text(RegisteredText entry);

  // A press on `paragraph` at byte `index` with `clicks` clicks: starts a selection
  // of the pressed unit (with shift and an anchor, moves only the head), starts the
  // gesture and remembers the link under the press.
  void press(const RegisteredText& paragraph, const std::vector<TextLink>& links, std::size_t index,
             int clicks, bool shift);
  // The point under the pointer over the paragraphs: only y picks the paragraph (the
  // start of the first one below the pointer; the end of the last when below all).
  std::optional<SelectionPoint> point_at(gui::Point pointer) const;
  // A drag to `pointer`; true when the head moved.
  bool drag_to(gui::Point pointer);
  // The end of the gesture: a collapsed selection is dropped and the link pressed, if
  // any, is returned to be opened.
  std::optional<std::string> release();
};

// The handle owners and paragraphs hold: shared state plus one focus handle.
class TextSelection {
 public:
  TextSelection();

  // Empties the registry; the owner calls it at the start of each render.
  void begin_frame() const;
  bool has_selection() const;
  // Drops anchor, head and ranges.
  void clear() const;
  // From the start of the first registered paragraph to the end of the last.
  void select_all() const;
  // The selected text of every paragraph joined with line feeds; none when nothing is.
  std::optional<std::string> selected_text() const;

  TextSelectionState& state() const { return *state_; }
  const gui::FocusHandle& focus_handle() const { return focus_; }

 private:
  std::shared_ptr<TextSelectionState> state_;
  gui::FocusHandle focus_;
};

// The unit a press selects by click count: the caret for one click, the word-boundary
// segment around `index` for two, the whole paragraph for three or more.
struct Unit {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Unit&, const Unit&) = default;
};
Unit click_unit(std::string_view text, std::size_t index, int click_count);

}  // namespace ui::selectable
