/*
 * Keeps a text selection as two points, anchor and head, and derives from them the bytes selected
 * in each registered paragraph. A press sets the points, drags move the head, and the release
 * drops the selection if both ends meet. Points become sortable `Place`s, and `cut` decides what
 * part of a paragraph lies between two of them, for the registry and for `text_between` alike. The
 * ranges outlive the registry, which is emptied for each frame and filled again as paragraphs are
 * prepared.
 */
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
  // The end of the text belongs to no segment, so a double click there gives only a caret.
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
    // `following` went to the first boundary after `index`, so one step back gives the boundary at
    // or before it: in "hello world", index 7 gives end 11, then start 6.
    const int32_t start = it->previous();
    if (start != icu::BreakIterator::DONE && end != icu::BreakIterator::DONE) {
      unit = {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
    }
  }
  utext_close(&ut);
  return unit;
}

// Where a point stands in document order: its group, then its paragraph's place among
// the group's paragraphs (before them all for the group's start, after them for its
// end), then its offset.
struct Place {
  // Field order matters: the defaulted comparison goes by group, then paragraph, then offset.
  std::size_t group = 0;
  std::ptrdiff_t paragraph = 0;
  std::size_t offset = 0;
  friend auto operator<=>(const Place&, const Place&) = default;
};

// No paragraph index equals either value, so `cut` never takes a group edge for a first or last
// paragraph and never uses its offset as a byte position.
constexpr std::ptrdiff_t kBeforeAll = -1;
constexpr std::ptrdiff_t kAfterAll = PTRDIFF_MAX;

std::optional<Place> edge_place(const SelectionPoint& point) {
  if (!point.id.empty()) return std::nullopt;
  return Place{point.group, point.offset == 0 ? kBeforeAll : kAfterAll, point.offset};
}

// The place among registered paragraphs; a paragraph not laid out stands before its
// group when none of the group is laid out, and nowhere when some of it is.
std::optional<Place> registry_place(const TextSelectionState& s, const SelectionPoint& point) {
  if (auto edge = edge_place(point)) return edge;
  // The index counts through the whole registry, not the group; `recompute_ranges` numbers
  // paragraphs the same way, and the two must agree.
  if (const auto at = s.find(point.id))
    return Place{s.registry[*at].group, static_cast<std::ptrdiff_t>(*at), point.offset};
  for (const RegisteredText& entry : s.registry)
    if (entry.group == point.group) return std::nullopt;
  return Place{point.group, kBeforeAll, point.offset};
}

// The bytes [start, end) of `text` that lie between `s` and `t`, the text standing at
// `at`; none when empty or off character boundaries.
std::optional<std::pair<std::size_t, std::size_t>> cut(std::string_view text, Place at,
                                                       const Place& s, const Place& t) {
  at.offset = 0;
  if (at.group < s.group || (at.group == s.group && at.paragraph < s.paragraph)) return {};
  if (at.group > t.group || (at.group == t.group && at.paragraph > t.paragraph)) return {};
  // Only the paragraphs holding an end are cut at its offset; those between are taken whole. When
  // both ends are in one paragraph, both offsets apply.
  const bool first = at.group == s.group && at.paragraph == s.paragraph;
  const bool last = at.group == t.group && at.paragraph == t.paragraph;
  const std::size_t start = first ? s.offset : 0;
  const std::size_t end = last ? std::min(t.offset, text.size()) : text.size();
  if (end <= start || !text::is_char_boundary(text, start) || !text::is_char_boundary(text, end))
    return {};
  return std::pair(start, end);
}

}  // namespace

SelectionPoint group_start(std::size_t group) {
  return {"", 0, group};
}

SelectionPoint group_end(std::size_t group) {
  return {"", SIZE_MAX, group};
}

std::optional<std::string> text_between(const SelectionPoint& anchor, const SelectionPoint& head,
                                        std::size_t first_group,
                                        const std::vector<std::vector<ParagraphText>>& groups) {
  auto place = [&](const SelectionPoint& point) -> std::optional<Place> {
    // The first test runs before the subtraction, which would otherwise wrap around. With
    // `first_group` 10 and three groups, 10 to 12 are accepted.
    if (point.group < first_group || point.group - first_group >= groups.size()) return {};
    if (auto edge = edge_place(point)) return edge;
    const std::vector<ParagraphText>& group = groups[point.group - first_group];
    for (std::size_t i = 0; i < group.size(); ++i)
      if (group[i].id == point.id)
        return Place{point.group, static_cast<std::ptrdiff_t>(i), point.offset};
    return {};
  };
  const std::optional<Place> a = place(anchor);
  const std::optional<Place> h = place(head);
  if (!a || !h) return std::nullopt;
  // The points are put in document order, so selecting upwards gives the same text. `s` and `t`
  // refer into `a` and `h`, which must stay alive.
  const auto [s, t] = std::minmax(*a, *h);
  std::optional<std::string> out;
  for (std::size_t g = s.group; g <= t.group; ++g) {
    const std::vector<ParagraphText>& group = groups[g - first_group];
    for (std::size_t i = 0; i < group.size(); ++i) {
      const std::string_view text = group[i].text;
      const auto range = cut(text, {g, static_cast<std::ptrdiff_t>(i), 0}, s, t);
      // An empty paragraph between the ends is passed over and adds no line feed. From byte 2 of
      // "alpha" over "beta" to byte 3 of "gamma" gives "pha", "beta" and "gam" on three lines.
      if (!range) continue;
      if (out) {
        *out += '\n';
      } else {
        out.emplace();
      }
      *out += text.substr(range->first, range->second - range->first);
    }
  }
  return out;
}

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
  // Cleared first, so when an end is unset or has no place, no old range stays.
  ranges.clear();
  if (!anchor || !head) return;
  const std::optional<Place> a = registry_place(*this, *anchor);
  const std::optional<Place> h = registry_place(*this, *head);
  if (!a || !h) return;
  const auto [s, t] = std::minmax(*a, *h);
  for (std::size_t n = 0; n < registry.size(); ++n) {
    const RegisteredText& entry = registry[n];
    if (auto range = cut(entry.text, {entry.group, static_cast<std::ptrdiff_t>(n), 0}, s, t))
      ranges.push_back({entry.id, range->first, range->second});
  }
}

bool TextSelectionState::spans_group(std::size_t group) const {
  if (!anchor || !head) return false;
  const auto [low, high] = std::minmax(anchor->group, head->group);
  // Strict on both sides: with ends in groups 2 and 5 only 3 and 4 qualify, since the end groups
  // may be selected in part.
  return low < group && group < high;
}

void TextSelectionState::register_text(RegisteredText entry) {
  // Replacing in place keeps the position, which stands for the paragraph's document order.
  if (const auto at = find(entry.id)) {
    registry[*at] = std::move(entry);
  } else {
    registry.push_back(std::move(entry));
  }
}

void TextSelectionState::press(const RegisteredText& paragraph, const std::vector<TextLink>& links,
                               std::size_t index, int clicks, bool shift) {
  const Unit unit = click_unit(paragraph.text, index, clicks);
  // Shift keeps an existing anchor, so the press extends the selection; without an anchor it acts
  // as a plain press.
  if (!shift || !anchor) anchor = SelectionPoint{paragraph.id, unit.start, paragraph.group};
  head = SelectionPoint{paragraph.id, unit.end, paragraph.group};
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
    // This relies on the registry running from top to bottom. With paragraphs at 0 to 20 and 30 to
    // 50, y 25 gives the start of the second and y 60 its end.
    if (pointer.y < entry.bounds.top()) return SelectionPoint{entry.id, 0, entry.group};
    if (pointer.y <= entry.bounds.bottom())
      return SelectionPoint{entry.id, entry.index_at(pointer), entry.group};
  }
  return SelectionPoint{registry.back().id, registry.back().text.size(), registry.back().group};
}

bool TextSelectionState::drag_to(gui::Point pointer) {
  const auto point = point_at(pointer);
  if (!point || point == head) return false;
  head = point;
  // Once the head has moved, the press no longer counts as a click on the link, even if the
  // pointer returns.
  pending_link.reset();
  recompute_ranges();
  return true;
}

std::optional<std::string> TextSelectionState::release() {
  dragging = false;
  std::optional<std::string> link = std::move(pending_link);
  pending_link.reset();
  const bool collapsed = (!anchor && !head) || (anchor && head && *anchor == *head);
  // A double click that selected a word keeps its selection and opens no link.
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
  // Covers only the paragraphs registered at the moment, so those not laid out stay out.
  if (s.registry.empty()) return;
  s.anchor = SelectionPoint{s.registry.front().id, 0, s.registry.front().group};
  s.head =
      SelectionPoint{s.registry.back().id, s.registry.back().text.size(), s.registry.back().group};
  s.recompute_ranges();
}

std::optional<std::string> TextSelection::selected_text() const {
  const auto& s = *state_;
  std::optional<std::string> out;
  for (const SelectedRange& range : s.ranges) {
    const auto at = s.find(range.id);
    if (!at) continue;
    const std::string_view text = s.registry[*at].text;
    // The ranges may be older than the registered text, so each is checked again before its bytes
    // are copied.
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
