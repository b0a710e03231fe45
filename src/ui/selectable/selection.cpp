#include "ui/selectable/selection.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>

#include "text/utf8.h"

namespace ui::selectable {
namespace {

// The word-boundary segment (a word, a run of spaces, one punctuation mark) that holds
// `index`, or the empty unit at `index` when none does.
Unit word_at(std::string_view text, std::size_t index) {
  const Unit none{index, index};
  if (index >= text.size()) return none;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return none;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(&ut, status);
  Unit unit = none;
  if (U_SUCCESS(status)) {
    // UText over UTF-8 counts in bytes, so the boundaries are byte offsets.
    const int32_t end = it->following(static_cast<int32_t>(index));
    const int32_t start = it->previous();
    if (start != icu::BreakIterator::DONE && end != icu::BreakIterator::DONE) {
      unit = {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
    }
  }
  utext_close(&ut);
  return unit;
}

}  // namespace

bool on_link(const std::vector<TextLink>& links, std::size_t index) {
  return std::any_of(links.begin(), links.end(),
                     [&](const TextLink& link) { return link.start <= index && index < link.end; });
}

std::size_t RegisteredText::index_at(gui::Point point) const {
  if (!layout) return 0;
  const std::size_t index =
      layout->closest_index({point.x - bounds.left(), point.y - bounds.top()});
  return std::min(index, text.size());
}

std::optional<std::size_t> TextSelectionState::find(std::string_view id) const {
  for (std::size_t i = 0; i < registry.size(); ++i) {
    if (registry[i].id == id) return i;
  }
  return std::nullopt;
}

void TextSelectionState::recompute_ranges() {
  ranges.clear();
  if (!anchor || !head) return;
  const auto i = find(anchor->id);
  const auto k = find(head->id);
  if (!i || !k) return;
  const bool anchor_first = *i < *k || (*i == *k && anchor->offset <= head->offset);
  const std::size_t s = anchor_first ? *i : *k;
  const std::size_t t = anchor_first ? *k : *i;
  const std::size_t so = anchor_first ? anchor->offset : head->offset;
  const std::size_t to = anchor_first ? head->offset : anchor->offset;
  const std::size_t first_end = s == t ? to : registry[s].text.size();
  if (first_end > so) ranges.push_back({registry[s].id, so, first_end});
  for (std::size_t n = s + 1; n <= t && s != t; ++n) {
    const std::size_t end = n == t ? to : registry[n].text.size();
    if (end > 0) ranges.push_back({registry[n].id, 0, end});
  }
}

void TextSelectionState::register_text(RegisteredText entry) {
  if (const auto at = find(entry.id)) {
    registry[*at] = std::move(entry);
  } else {
    registry.push_back(std::move(entry));
  }
}

void TextSelectionState::press(const RegisteredText& paragraph, const std::vector<TextLink>& links,
                               std::size_t index, int clicks, bool shift) {
  const Unit unit = click_unit(paragraph.text, index, clicks);
  if (!shift || !anchor) anchor = SelectionPoint{paragraph.id, unit.start};
  head = SelectionPoint{paragraph.id, unit.end};
  dragging = true;
  pending_link.reset();
  for (const TextLink& link : links) {
    if (link.start <= index && index < link.end) {
      pending_link = link.url;
      break;
    }
  }
  recompute_ranges();
}

std::optional<SelectionPoint> TextSelectionState::point_at(gui::Point pointer) const {
  if (registry.empty()) return std::nullopt;
  for (const RegisteredText& entry : registry) {
    if (pointer.y < entry.bounds.top()) return SelectionPoint{entry.id, 0};
    if (pointer.y <= entry.bounds.bottom())
      return SelectionPoint{entry.id, entry.index_at(pointer)};
  }
  return SelectionPoint{registry.back().id, registry.back().text.size()};
}

bool TextSelectionState::drag_to(gui::Point pointer) {
  const auto point = point_at(pointer);
  if (!point || point == head) return false;
  head = point;
  pending_link.reset();
  recompute_ranges();
  return true;
}

std::optional<std::string> TextSelectionState::release() {
  dragging = false;
  std::optional<std::string> link = std::move(pending_link);
  pending_link.reset();
  const bool collapsed = (!anchor && !head) || (anchor && head && *anchor == *head);
  if (!collapsed) return std::nullopt;
  anchor.reset();
  head.reset();
  ranges.clear();
  return link;
}

TextSelection::TextSelection()
    : state_(std::make_shared<TextSelectionState>()), focus_(gui::FocusHandle::create()) {}

void TextSelection::begin_frame() const {
  state_->registry.clear();
}

bool TextSelection::has_selection() const {
  return !state_->ranges.empty();
}

void TextSelection::clear() const {
  state_->anchor.reset();
  state_->head.reset();
  state_->ranges.clear();
}

void TextSelection::select_all() const {
  auto& s = *state_;
  if (s.registry.empty()) return;
  s.anchor = SelectionPoint{s.registry.front().id, 0};
  s.head = SelectionPoint{s.registry.back().id, s.registry.back().text.size()};
  s.recompute_ranges();
}

std::optional<std::string> TextSelection::selected_text() const {
  const auto& s = *state_;
  std::optional<std::string> out;
  for (const SelectedRange& range : s.ranges) {
    const auto at = s.find(range.id);
    if (!at) continue;
    const std::string_view text = s.registry[*at].text;
    if (range.end < range.start || range.end > text.size() ||
        !text::is_char_boundary(text, range.start) || !text::is_char_boundary(text, range.end)) {
      continue;
    }
    if (out) {
      *out += '\n';
    } else {
      out.emplace();
    }
    *out += text.substr(range.start, range.end - range.start);
  }
  return out;
}

Unit click_unit(std::string_view text, std::size_t index, int click_count) {
  index = std::min(index, text.size());
  if (click_count >= 3) return {0, text.size()};
  if (click_count == 2) return word_at(text, index);
  return {index, index};
}

}  // namespace ui::selectable
