// The style of a styled element and the CSS-like builder every styled element shares.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "gui/layout.h"
#include "gui/style.h"
#include "gui/window.h"

namespace gui {

// ---- style ----

// Everything an element draws with.
struct Style {
  // Holds the border widths too, as the layout needs them; only the border's colour and the corner
  // radii are kept outside it.
  LayoutStyle layout;
  // Unset until bg() is called. bg() with a transparent colour still sets it, which is a different
  // value from none.
  std::optional<Hsla> background;
  // Transparent by default: border() sets widths only, so a visible border also needs
  // border_color().
  Hsla border_color = transparent_black();
  // Kept as lengths, since rems and fractions need the rem size and the box; detail::resolve_radii
  // turns them into pixels.
  Corners<Length> radii = Corners<Length>::all(px(0));
  // shadow() replaces the whole list, so several shadows have to be passed in one call.
  std::vector<BoxShadow> shadows;
  // Assigned as given, neither clamped nor multiplied: opacity(0.5f) called twice leaves 0.5.
  float opacity = 1;
  // Separate from hidden(), which sets the layout's display to None: invisible() clears this flag
  // and leaves the layout fields as they were.
  bool visible = true;
  std::optional<CursorStyle> cursor;
  // A refinement and not a whole TextStyle, so that what the element doesn't set stays unset and
  // the inherited value shows through TextStyle::refine. text_size() alone, for instance, leaves
  // the colour and the family to the element's surroundings.
  TextStyleRefinement text;
};

// The style builder shared by every styled element.
template <class D>
class Styled {
 public:
  // The base holds no data: it casts itself to `D`, which must derive from Styled<D> and have a
  // `style_` this class can reach. That may be a Style or, as in StyleRefinement, a reference to
  // one. The cast is unchecked, so naming another class as `D` is undefined behaviour.
  Style& style() { return static_cast<D*>(this)->style_; }
  // Returns the same object as an rvalue, so that a chain begun on a temporary can end by being
  // moved into its owner without a copy. The cast moves nothing by itself, but initialising a
  // value from the result of a call on a named element may move out of that element. A reference
  // kept to a chain on a temporary dangles once the full expression ends.
  D&& self() { return static_cast<D&&>(*static_cast<D*>(this)); }
// Defines one builder method: `name` carries the parameter list, and `body` runs with `s` bound to
// the element's style. No parameter can therefore be called `s`, and a body can't hold a comma
// outside parentheses, as the preprocessor would take it for a further argument; several
// assignments are parted by semicolons instead.
#define GUI_STYLE(name, body) \
  D&& name {                  \
    auto& s = style();        \
    body;                     \
    return self();            \
  }
  // Each method writes its own fields at once, so the last call to touch a field wins: p(l) then
  // pt(m) gives a top padding of m and l elsewhere, while pt(m) then p(l) gives l on all sides.
  // Methods named px and relative hide the free functions of those names inside this class, hence
  // the gui:: before them in the bodies. rounded_full() asks for 9999 pixels and relies on the
  // radii being capped at half the shorter side: a box of 80 by 24 gets 12.
  GUI_STYLE(flex(), s.layout.display = Display::Flex)
  GUI_STYLE(block(), s.layout.display = Display::Block)
  GUI_STYLE(hidden(), s.layout.display = Display::None)
  GUI_STYLE(flex_row(), s.layout.display = Display::Flex; s.layout.direction = FlexDirection::Row)
  GUI_STYLE(flex_col(), s.layout.display = Display::Flex;
            s.layout.direction = FlexDirection::Column)
  GUI_STYLE(flex_wrap(), s.layout.wrap = FlexWrap::Wrap)
  GUI_STYLE(flex_1(), s.layout.grow = 1; s.layout.shrink = 1; s.layout.basis = gui::relative(0))
  GUI_STYLE(flex_auto(), s.layout.grow = 1; s.layout.shrink = 1; s.layout.basis = Length())
  GUI_STYLE(flex_none(), s.layout.grow = 0; s.layout.shrink = 0)
  GUI_STYLE(flex_grow(float f = 1), s.layout.grow = f)
  GUI_STYLE(flex_shrink(float f = 1), s.layout.shrink = f)
  GUI_STYLE(flex_shrink_0(), s.layout.shrink = 0)
  GUI_STYLE(flex_basis(Length l), s.layout.basis = l)
  GUI_STYLE(items_start(), s.layout.align_items = Align::Start)
  GUI_STYLE(items_end(), s.layout.align_items = Align::End)
  GUI_STYLE(items_center(), s.layout.align_items = Align::Center)
  GUI_STYLE(items_baseline(), s.layout.align_items = Align::Baseline)
  GUI_STYLE(items_stretch(), s.layout.align_items = Align::Stretch)
  GUI_STYLE(self_start(), s.layout.align_self = Align::Start)
  GUI_STYLE(self_end(), s.layout.align_self = Align::End)
  GUI_STYLE(self_center(), s.layout.align_self = Align::Center)
  GUI_STYLE(self_stretch(), s.layout.align_self = Align::Stretch)
  GUI_STYLE(self_baseline(), s.layout.align_self = Align::Baseline)
  GUI_STYLE(justify_start(), s.layout.justify = Justify::Start)
  GUI_STYLE(justify_end(), s.layout.justify = Justify::End)
  GUI_STYLE(justify_center(), s.layout.justify = Justify::Center)
  GUI_STYLE(justify_between(), s.layout.justify = Justify::SpaceBetween)
  GUI_STYLE(justify_around(), s.layout.justify = Justify::SpaceAround)
  GUI_STYLE(justify_evenly(), s.layout.justify = Justify::SpaceEvenly)
  GUI_STYLE(gap(Length l), s.layout.gap_x = l; s.layout.gap_y = l)
  GUI_STYLE(gap_x(Length l), s.layout.gap_x = l)
  GUI_STYLE(gap_y(Length l), s.layout.gap_y = l)
  GUI_STYLE(p(Length l), s.layout.padding = Edges<Length>::all(l))
  GUI_STYLE(px(Length l), s.layout.padding.left = s.layout.padding.right = l)
  GUI_STYLE(py(Length l), s.layout.padding.top = s.layout.padding.bottom = l)
  GUI_STYLE(pt(Length l), s.layout.padding.top = l)
  GUI_STYLE(pr(Length l), s.layout.padding.right = l)
  GUI_STYLE(pb(Length l), s.layout.padding.bottom = l)
  GUI_STYLE(pl(Length l), s.layout.padding.left = l)
  GUI_STYLE(m(Length l), s.layout.margin = Edges<Length>::all(l))
  GUI_STYLE(mx(Length l), s.layout.margin.left = s.layout.margin.right = l)
  GUI_STYLE(my(Length l), s.layout.margin.top = s.layout.margin.bottom = l)
  GUI_STYLE(mt(Length l), s.layout.margin.top = l)
  GUI_STYLE(mr(Length l), s.layout.margin.right = l)
  GUI_STYLE(mb(Length l), s.layout.margin.bottom = l)
  GUI_STYLE(ml(Length l), s.layout.margin.left = l)
  GUI_STYLE(w(Length l), s.layout.width = l)
  GUI_STYLE(h(Length l), s.layout.height = l)
  GUI_STYLE(size(Length l), s.layout.width = s.layout.height = l)
  GUI_STYLE(min_w(Length l), s.layout.min_width = l)
  GUI_STYLE(min_h(Length l), s.layout.min_height = l)
  GUI_STYLE(max_w(Length l), s.layout.max_width = l)
  GUI_STYLE(max_h(Length l), s.layout.max_height = l)
  GUI_STYLE(w_full(), s.layout.width = gui::relative(1))
  GUI_STYLE(h_full(), s.layout.height = gui::relative(1))
  GUI_STYLE(size_full(), s.layout.width = s.layout.height = gui::relative(1))
  GUI_STYLE(relative(), s.layout.position = Position::Relative)
  GUI_STYLE(absolute(), s.layout.position = Position::Absolute)
  GUI_STYLE(top(Length l), s.layout.inset.top = l)
  GUI_STYLE(right(Length l), s.layout.inset.right = l)
  GUI_STYLE(bottom(Length l), s.layout.inset.bottom = l)
  GUI_STYLE(left(Length l), s.layout.inset.left = l)
  GUI_STYLE(inset(Length l), s.layout.inset = Edges<Length>::all(l))
  GUI_STYLE(overflow_hidden(), s.layout.overflow_x = s.layout.overflow_y = Overflow::Hidden)
  GUI_STYLE(overflow_x_hidden(), s.layout.overflow_x = Overflow::Hidden)
  GUI_STYLE(overflow_y_hidden(), s.layout.overflow_y = Overflow::Hidden)
  GUI_STYLE(overflow_scroll(), s.layout.overflow_x = s.layout.overflow_y = Overflow::Scroll)
  GUI_STYLE(overflow_x_scroll(), s.layout.overflow_x = Overflow::Scroll)
  GUI_STYLE(overflow_y_scroll(), s.layout.overflow_y = Overflow::Scroll)
  GUI_STYLE(invisible(), s.visible = false)
  GUI_STYLE(border(Length l), s.layout.border = Edges<Length>::all(l))
  GUI_STYLE(border_t(Length l), s.layout.border.top = l)
  GUI_STYLE(border_r(Length l), s.layout.border.right = l)
  GUI_STYLE(border_b(Length l), s.layout.border.bottom = l)
  GUI_STYLE(border_l(Length l), s.layout.border.left = l)
  GUI_STYLE(border_color(Hsla c), s.border_color = c)
  GUI_STYLE(rounded(Length l), s.radii = Corners<Length>::all(l))
  GUI_STYLE(rounded_tl(Length l), s.radii.top_left = l)
  GUI_STYLE(rounded_tr(Length l), s.radii.top_right = l)
  GUI_STYLE(rounded_br(Length l), s.radii.bottom_right = l)
  GUI_STYLE(rounded_bl(Length l), s.radii.bottom_left = l)
  GUI_STYLE(rounded_full(), s.radii = Corners<Length>::all(gui::px(9999)))
  GUI_STYLE(bg(Hsla c), s.background = c)
  GUI_STYLE(shadow(std::vector<BoxShadow> v), s.shadows = std::move(v))
  GUI_STYLE(opacity(float o), s.opacity = o)
  GUI_STYLE(cursor(CursorStyle c), s.cursor = c)
  GUI_STYLE(cursor_pointer(), s.cursor = CursorStyle::PointingHand)
  GUI_STYLE(cursor_text(), s.cursor = CursorStyle::IBeam)
  GUI_STYLE(text_color(Hsla c), s.text.color = c)
  GUI_STYLE(text_bg(Hsla c), s.text.background = c)
  GUI_STYLE(text_size(Length l), s.text.font_size = l)
  GUI_STYLE(font_family(SharedString f), s.text.font_family = std::move(f))
  GUI_STYLE(font_weight(float wgt), s.text.font_weight = wgt)
  GUI_STYLE(italic(), s.text.font_style = FontStyle::Italic)
  GUI_STYLE(line_height(Length l), s.text.line_height = l)
  GUI_STYLE(whitespace_nowrap(), s.text.white_space = WhiteSpace::Nowrap)
  GUI_STYLE(wrap_anywhere(), s.text.white_space = WhiteSpace::Anywhere)
  GUI_STYLE(text_ellipsis(), s.text.ellipsis = true)
  GUI_STYLE(truncate(), s.text.white_space = WhiteSpace::Nowrap; s.text.ellipsis = true;
            s.layout.overflow_x = s.layout.overflow_y = Overflow::Hidden)
  GUI_STYLE(text_center(), s.text.align = TextAlign::Center)
  GUI_STYLE(text_right(), s.text.align = TextAlign::Right)
  GUI_STYLE(text_ltr(), s.text.direction = TextDirection::LeftToRight)
  GUI_STYLE(underline(UnderlineStyle u), s.text.underline = u)
  GUI_STYLE(line_through(), s.text.strikethrough = true)
#undef GUI_STYLE
  // Applies `fn(D&&)` when `cond` holds.
  template <class F>
  D&& when(bool cond, F&& fn) {
    // Calls `fn` right here, at most once, with the element itself and not a copy. What `fn`
    // returns is dropped, so its changes must be made in place; if it moves the element away, the
    // chain goes on with what is left of it.
    if (cond) fn(self());
    // Reached whether or not `cond` held, so a chain continues in both cases, with the element
    // untouched when it didn't.
    return self();
  }
};

// Edits a copy of a style: the argument of hover, group_hover and drag_over.
class StyleRefinement : public Styled<StyleRefinement> {
 public:
  // Only binds the reference; the copy is made by the caller, who must keep it alive for as long
  // as this object is used.
  explicit StyleRefinement(Style& s) : style_(s) {}
  // A reference, so the inherited builder methods write straight into the caller's style and there
  // is no result to fetch afterwards. Fields that a StyleFn leaves alone keep what the style
  // already had: one that only calls bg() changes the background and keeps the padding and the
  // text.
  Style& style_;
};
using StyleFn = std::function<void(StyleRefinement&)>;

namespace detail {
// Corner radii resolved against a box: never more than half its shorter side.
Corners<float> resolve_radii(const Corners<Length>& r, Bounds b, float rem);
}  // namespace detail

}  // namespace gui
