// The input's view: key context, focus, the listeners of every action and of the mouse,
// and the element that draws the text.
#include "actions/text_input_commands.h"
#include "ui/text_input/element.h"
#include "ui/text_input/text_input.h"

namespace ui::text_input {
namespace {

using Method = void (TextInput::*)(TextInput::Cx&);

// Binds the action type A to a method that takes no action data. The listener does not propagate,
// so unlike a declinable action the keystroke is not passed on from here.
template <class A>
void on(gui::Div& root, TextInput::Cx& cx, Method method) {
  root.on_action<A>(cx.listener(
      [method](TextInput& t, const A&, gui::Window&, TextInput::Cx& cx) { (t.*method)(cx); }));
}

// An action the input may decline: the keystroke then goes on to enclosing contexts.
template <class A, class F>
void on_declinable(gui::Div& root, TextInput::Cx& cx, F step) {
  // The step returns whether it did something; on false the action is propagated.
  root.on_action<A>(cx.listener([step](TextInput& t, const A&, gui::Window& w, TextInput::Cx& cx) {
    if (!step(t, cx)) w.propagate();
  }));
}

// The direction is -1 for up and 1 for down, and `select` extends the selection instead of moving
// the caret. The result of the move decides whether the key is passed on, so an enclosing view can
// use the arrows when the input does not.
template <class A>
void on_vertical(gui::Div& root, TextInput::Cx& cx, int direction, bool select) {
  on_declinable<A>(root, cx, [direction, select](TextInput& t, TextInput::Cx& cx) {
    return t.move_vertically(direction, select, cx);
  });
}

}  // namespace

gui::AnyElement TextInput::render(gui::Window&, Cx& cx) {
  namespace a = ::text_input;
  // The key context and the tracked focus sit on the same element as the listeners below, so key
  // bindings scoped to this context reach them while the input has the focus.
  gui::Div root =
      gui::div().w_full().cursor_text().key_context("TextInput").track_focus(focus_handle_);
  on<a::Backspace>(root, cx, &TextInput::backspace);
  on<a::Delete>(root, cx, &TextInput::delete_forward);
  on<a::Left>(root, cx, &TextInput::left);
  on<a::Right>(root, cx, &TextInput::right);
  on<a::SelectLeft>(root, cx, &TextInput::select_left);
  on<a::SelectRight>(root, cx, &TextInput::select_right);
  on<a::SelectAll>(root, cx, &TextInput::select_all);
  on<a::Home>(root, cx, &TextInput::home);
  on<a::End>(root, cx, &TextInput::end);
  on<a::WordLeft>(root, cx, &TextInput::word_left);
  on<a::WordRight>(root, cx, &TextInput::word_right);
  on<a::SelectWordLeft>(root, cx, &TextInput::select_word_left);
  on<a::SelectWordRight>(root, cx, &TextInput::select_word_right);
  on<a::DeleteWordLeft>(root, cx, &TextInput::delete_word_left);
  on<a::DocStart>(root, cx, &TextInput::doc_start);
  on<a::DocEnd>(root, cx, &TextInput::doc_end);
  on_vertical<a::Up>(root, cx, -1, false);
  on_vertical<a::Down>(root, cx, 1, false);
  on_vertical<a::SelectUp>(root, cx, -1, true);
  on_vertical<a::SelectDown>(root, cx, 1, true);
  // Declinable like the vertical moves: when no line feed is inserted, the keystroke is left to an
  // enclosing context.
  on_declinable<a::NewLine>(root, cx, [](TextInput& t, Cx& cx) { return t.new_line(cx); });
  on<a::Submit>(root, cx, &TextInput::submit);
  on<a::Cancel>(root, cx, &TextInput::cancel);
  on<a::Copy>(root, cx, &TextInput::copy);
  on<a::Cut>(root, cx, &TextInput::cut);
  on<a::Paste>(root, cx, &TextInput::paste);
  // Concerns the window alone, so it is a plain function rather than a listener bound to the
  // input.
  root.on_action<a::ShowCharacterPalette>([](const a::ShowCharacterPalette&, gui::Window& w,
                                             gui::App&) { w.show_character_palette(); });

  // Shift is passed along with the position, so the input can tell a plain click from one with
  // Shift held.
  root.on_mouse_down(
      gui::MouseButton::Left,
      cx.listener([](TextInput& t, const gui::MouseDownEvent& e, gui::Window&, Cx& cx) {
        t.on_mouse_down(e.position, e.modifiers.shift, cx);
      }));
  // Shared by both registrations below: a button released outside the element has to end the press
  // as well, or the input would still take it as held when the pointer returns.
  auto release = [](TextInput& t, const gui::MouseUpEvent&, gui::Window&, Cx&) { t.on_mouse_up(); };
  root.on_mouse_up(gui::MouseButton::Left, cx.listener(release));
  root.on_mouse_up_out(gui::MouseButton::Left, cx.listener(release));
  // Moves are forwarded without a button test, so telling a drag from a hover is left to the
  // input.
  root.on_mouse_move(cx.listener([](TextInput& t, const gui::MouseMoveEvent& e, gui::Window&,
                                    Cx& cx) { t.on_mouse_move(e.position, cx); }));
  // Chosen at each render. Both elements hold a strong handle to this input and read its text in
  // their own phases, so no text is passed here.
  if (is_multi_line()) {
    root.child(TextAreaElement(cx.entity()));
  } else {
    root.child(TextInputElement(cx.entity()));
  }
  return root;
}

}  // namespace ui::text_input
