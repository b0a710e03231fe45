#include "editor/find_bar.h"

#include <algorithm>
#include <cmath>

#include "actions.h"
#include "editor/tween.h"
#include "settings/fonts.h"
#include "unicode.h"

namespace editor {

namespace {

using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Editor>;

constexpr gui::Duration kOpenTime = gui::milliseconds(170);
constexpr gui::Duration kCloseTime = gui::milliseconds(130);
constexpr gui::Duration kReplaceTime = gui::milliseconds(170);

// Which of the bar's two fields a field element edits.
enum class Field { Find, Replace };

FindField& field_of(Editor& e, Field f) {
  return f == Field::Find ? e.find->find_input : e.find->replace_input;
}

// Changes a field's text through the editor, so that the find query refreshes the matches.
void set_field_text(Editor& e, Field f, std::string text, Cx& cx) {
  if (f == Field::Find) {
    e.set_find_query(std::move(text), cx);
  } else {
    e.set_replace_text(std::move(text));
  }
  cx.notify();
}

// The platform text input of one field: typed text goes at its end.
class FieldInput : public gui::InputHandler {
 public:
  FieldInput(gui::App& app, gui::WeakEntity<Editor> editor, Field field)
      : app_(app), editor_(std::move(editor)), field_(field) {}
  std::optional<gui::Utf16Selection> selected_text_range() override {
    std::size_t n = units();
    return gui::Utf16Selection{{n, n}, false};
  }
  std::optional<gui::Utf16Range> marked_text_range() override { return std::nullopt; }
  std::optional<std::string> text_for_range(gui::Utf16Range, gui::Utf16Range* adjusted) override {
    if (adjusted) *adjusted = {0, units()};
    return text();
  }
  void replace_text_in_range(std::optional<gui::Utf16Range>, std::string_view typed) override {
    editor_.update(app_, [&](Editor& e, Cx& cx) {
      if (e.find) set_field_text(e, field_, field_of(e, field_).text + std::string(typed), cx);
    });
  }
  // Compositions are committed when they end; the field shows only committed text.
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range>, std::string_view,
                                      std::optional<gui::Utf16Range>) override {}
  void unmark_text() override {}
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range) override { return std::nullopt; }
  std::optional<size_t> character_index_for_point(gui::Point) override { return std::nullopt; }

 private:
  std::string text() const {
    auto strong = editor_.upgrade();
    if (!strong) return {};
    const Editor& e = strong->read(app_);
    return e.find ? (field_ == Field::Find ? e.find->find_input : e.find->replace_input).text
                  : std::string();
  }
  std::size_t units() const {
    std::string t = text();
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.size();) {
      auto d = unicode::decode_at(t, i);
      n += d.code_point > 0xFFFF ? 2 : 1;
      i += d.length;
    }
    return n;
  }
  gui::App& app_;
  gui::WeakEntity<Editor> editor_;
  Field field_;
};

// The text of a field with its caret; registers the field's text input while focused.
class FieldElement : public gui::Element {
 public:
  FieldElement(gui::Entity<Editor> editor, Field field, std::string text, gui::FocusHandle focus)
      : editor_(std::move(editor)),
        field_(field),
        text_(std::move(text)),
        focus_(std::move(focus)) {}
  gui::LayoutId request_layout(gui::Window& window, gui::App&) override {
    gui::LayoutStyle style;
    style.width = gui::relative(1);
    style.height = gui::px(window.line_height());
    return window.layout_engine().add(style);
  }
  void prepaint(gui::Bounds, gui::Window&, gui::App&) override {}
  void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    const gui::TextStyle& style = window.text_style();
    float size = style.font_size_px(window.rem_size());
    gui::TextRun run;
    run.len = text_.size();
    run.font = gui::Font{settings::code_font(), 400, gui::FontStyle::Normal};
    run.color = rgb(0xEBEBEB);
    auto line = app.text_system().shape_line(text_, size, {run});
    window.push_clip(bounds, {});
    window.paint_text(gui::TextPrim{line, nullptr, bounds.origin, bounds.size.height});
    if (focus_.is_focused(window)) {
      window.paint_quad(
          gui::Quad{{{bounds.left() + line->width, bounds.top() + 2}, {1, bounds.size.height - 4}},
                    {},
                    rgb(0xEBEBEB),
                    {},
                    {}});
    }
    window.pop_clip();
    window.handle_input(focus_, std::make_shared<FieldInput>(app, editor_.downgrade(), field_));
  }

 private:
  gui::Entity<Editor> editor_;
  Field field_;
  std::string text_;
  gui::FocusHandle focus_;
};

// Backspace, Enter and Escape inside a field.
void field_key(Editor& e, Field f, const gui::KeyDownEvent& event, gui::Window& w, Cx& cx) {
  if (!e.find) return;
  const std::string& key = event.keystroke.key;
  if (event.keystroke.modifiers.any() && key != "backspace") return;
  if (key == "backspace") {
    std::string text = field_of(e, f).text;
    if (text.empty()) return;
    text.erase(text.size() - unicode::decode_before(text, text.size()).length);
    set_field_text(e, f, std::move(text), cx);
  } else if (key == "enter") {
    e.find_next(true, w, cx);
  } else if (key == "escape") {
    e.close_find(w, cx);
  } else {
    return;
  }
  w.stop_propagation();
}

// A press that leaves the keyboard focus where it is.
gui::Div keep_focus(gui::Div&& d) {
  return std::move(d).on_mouse_down(
      gui::MouseButton::Left,
      [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.prevent_default(); });
}

gui::AnyElement glyph(std::string text, float size_rems, gui::Hsla color) {
  return gui::div().text_size(rems(size_rems)).text_color(color).child(gui::text(std::move(text)));
}

}  // namespace

namespace find {

gui::Div toggle_chip(const char* id, const char* label, bool active) {
  auto chip = gui::div()
                  .id(id)
                  .flex()
                  .items_center()
                  .justify_center()
                  .h(rems(1.25f))
                  .min_w(rems(1.25f))
                  .px(rems(0.25f))
                  .cursor_pointer()
                  .rounded(rems(0.3125f))
                  .font_family(settings::code_font())
                  .text_size(rems(0.6875f))
                  .child(gui::text(label));
  if (active) {
    chip.bg(gui::hsla(0, 0, 1, 0.12f)).text_color(rgb(0xEBEBEB));
  } else {
    chip.text_color(rgb(0x6E6E6E)).hover([](gui::StyleRefinement& s) {
      s.bg(gui::hsla(0, 0, 1, 0.06f)).text_color(rgb(0x8C8C8B));
    });
  }
  return keep_focus(std::move(chip));
}

gui::Div icon_button(const char* id, const char* icon, bool enabled) {
  auto button = gui::div()
                    .id(id)
                    .flex()
                    .flex_none()
                    .items_center()
                    .justify_center()
                    .size(rems(1.375f))
                    .rounded(rems(0.3125f))
                    .child(glyph(icon, 0.8125f, rgb(enabled ? 0xA8A8A7 : 0x4E4F4E)));
  if (enabled) button.cursor_pointer().hover([](gui::StyleRefinement& s) { s.bg(rgb(0x232323)); });
  return keep_focus(std::move(button));
}

gui::Div text_button(const char* id, const char* label, bool enabled) {
  auto button = gui::div()
                    .id(id)
                    .flex()
                    .flex_none()
                    .items_center()
                    .h(rems(1.5f))
                    .px(rems(0.5f))
                    .rounded(rems(0.375f))
                    .font_weight(530)
                    .text_size(rems(0.71875f))
                    .bg(rgb(0x333433))
                    .text_color(rgb(enabled ? 0xA6A6A5 : 0x4E4E4D))
                    .child(gui::text(label));
  if (enabled) button.cursor_pointer().hover([](gui::StyleRefinement& s) { s.bg(rgb(0x3B3C3B)); });
  return keep_focus(std::move(button));
}

gui::Div input_frame(gui::AnyElement input, std::optional<gui::AnyElement> trailing) {
  auto frame = gui::div()
                   .flex()
                   .flex_row()
                   .flex_1()
                   .min_w(px(0))
                   .h(rems(1.75f))
                   .pl(rems(0.5625f))
                   .pr(rems(0.25f))
                   .gap(rems(0.25f))
                   .items_center()
                   .rounded(rems(0.4375f))
                   .border(px(1))
                   .border_color(rgb(0x2B2B2A))
                   .bg(gui::hsla(0, 0, 1, 0.025f))
                   .text_size(rems(0.75f))
                   .line_height(rems(1.125f))
                   .child(gui::div().flex_1().min_w(px(0)).child(std::move(input)));
  if (trailing) frame.child(std::move(*trailing));
  return frame;
}

}  // namespace find

gui::AnyElement render_find_bar(Editor& e, gui::Window& window, Cx& cx) {
  const FindState& f = *e.find;
  gui::Instant now = cx.now();
  float open = ease_out_quint(progress(f.opened_at, kOpenTime, now));
  float close =
      f.closing_since ? std::pow(1 - progress(*f.closing_since, kCloseTime, now), 5.f) : 1;
  float eased =
      f.replace_toggled_at ? ease_out_quint(progress(*f.replace_toggled_at, kReplaceTime, now)) : 1;
  float r = f.replace_visible ? eased : 1 - eased;
  float p = std::min(open, close);
  if (open < 1 || close < 1 || eased < 1) window.request_animation_frame();

  bool any = !f.matches.empty();
  auto entity = cx.entity();
  auto field = [&](Field which) {
    const FindField& ff = which == Field::Find ? f.find_input : f.replace_input;
    return gui::div()
        .key_context("TextInput")
        .track_focus(ff.focus)
        .w_full()
        .on_key_down(cx.listener([which](Editor& e, const gui::KeyDownEvent& event, gui::Window& w,
                                         Cx& cx) { field_key(e, which, event, w, cx); }))
        .child(FieldElement(entity, which, ff.text, ff.focus));
  };
  auto click = [&](auto fn) {
    return cx.listener(
        [fn](Editor& e, const gui::ClickEvent&, gui::Window& w, Cx& cx) { fn(e, w, cx); });
  };
  auto option = [&](const char* id, const char* label, bool active, FindOption which) {
    return find::toggle_chip(id, label, active)
        .on_click(
            click([which](Editor& e, gui::Window&, Cx& cx) { e.toggle_find_option(which, cx); }));
  };
  auto options =
      gui::div()
          .flex()
          .flex_row()
          .flex_none()
          .items_center()
          .gap(px(1))
          .child(option("find-case", "Aa", f.options.case_sensitive, FindOption::CaseSensitive))
          .child(option("find-word", "ab", f.options.whole_word, FindOption::WholeWord))
          .child(option("find-regex", ".*", f.options.regular_expression,
                        FindOption::RegularExpression));
  find::MatchLabel label = e.find_label();
  auto toggle =
      keep_focus(gui::div()
                     .id("find-toggle-replace")
                     .flex()
                     .flex_none()
                     .items_center()
                     .justify_center()
                     .size(rems(1.25f))
                     .cursor_pointer()
                     .rounded(rems(0.3125f))
                     .hover([](gui::StyleRefinement& s) { s.bg(rgb(0x232323)); })
                     .child(glyph(f.replace_visible ? "\u25BE" : "\u25B8", 0.75f, rgb(0x8C8C8B))))
          .on_click(click([](Editor& e, gui::Window& w, Cx& cx) { e.toggle_replace_row(w, cx); }));
  auto find_row =
      gui::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.375f))
          .child(std::move(toggle))
          .child(find::input_frame(field(Field::Find), gui::AnyElement(std::move(options))))
          .child(gui::div()
                     .w(rems(4))
                     .flex_none()
                     .text_size(rems(0.6875f))
                     .text_color(rgb(label.color))
                     .truncate()
                     .child(gui::text(label.text)))
          .child(find::icon_button("find-previous", "\u2191", any)
                     .on_click(click(
                         [](Editor& e, gui::Window& w, Cx& cx) { e.find_next(false, w, cx); })))
          .child(find::icon_button("find-next", "\u2193", any)
                     .on_click(click(
                         [](Editor& e, gui::Window& w, Cx& cx) { e.find_next(true, w, cx); })))
          .child(
              find::icon_button("find-close", "\u2715", true)
                  .on_click(click([](Editor& e, gui::Window& w, Cx& cx) { e.close_find(w, cx); })));

  auto weak = cx.weak_self();
  bool is_open = f.is_open();
  auto bar =
      gui::div()
          .id("find-bar")
          .relative()
          .overflow_hidden()
          .rounded(px(10))
          .border(px(1))
          .border_color(gui::hsla(0, 0, 1, 0.09f))
          .bg(gui::hsla(0.1f, 0.02f, 0.115f, 0.98f))
          .shadow({gui::BoxShadow{gui::hsla(0, 0, 0, 0.5f), {0, 14}, 36, -6}})
          .w(rems(23.75f))
          .p(rems(0.375f))
          .occlude()
          .key_context("FindBar")
          .text_color(rgb(0xEBEBEB))
          .on_dispatch_node([weak, is_open](gui::DispatchTree& tree) {
            if (is_open) Editor::on_find_bar_actions(tree, weak);
          })
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .on_scroll_wheel(
              [](const gui::ScrollWheelEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
          .child(std::move(find_row));
  if (r > 0) {
    bool one = any;
    auto replace_row = gui::div()
                           .pt(rems(0.375f))
                           .flex()
                           .flex_row()
                           .items_center()
                           .gap(rems(0.375f))
                           .child(gui::div().w(rems(1.25f)).flex_none())
                           .child(find::input_frame(field(Field::Replace), std::nullopt))
                           .child(find::text_button("find-replace-one", "Replace", one)
                                      .on_click(click([](Editor& e, gui::Window& w, Cx& cx) {
                                        e.replace_next(w, cx);
                                      })))
                           .child(find::text_button("find-replace-all", "All", one)
                                      .on_click(click([](Editor& e, gui::Window&, Cx& cx) {
                                        e.replace_all_matches(cx);
                                      })));
    bar.child(
        gui::div().h(rems(34 * r / 16)).overflow_hidden().opacity(r).child(std::move(replace_row)));
  }
  return gui::div()
      .absolute()
      .right(rems(1.125f))
      .top(rems((8 - 6 * (1 - p)) / 16))
      .opacity(p)
      .child(std::move(bar));
}

}  // namespace editor
