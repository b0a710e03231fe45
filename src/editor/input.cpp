/*
 * Relays the platform's text-input calls to one editor held by a weak handle. Queries borrow the
 * editor through read() and return an empty result once it is gone. Changes go through the
 * handle's update instead, which supplies the context that the editing functions need. No text or
 * selection is kept here, so each answer reflects the editor at the time of the call.
 */
#include "editor/input.h"

#include "editor/editor.h"
#include "editor/pointer.h"
#include "editor/typing.h"

namespace editor {

const Editor* EditorInputHandler::read() const {
  // The strong handle ends with this call, so callers use the pointer at once and never store it.
  auto strong = editor_.upgrade();
  return strong ? &strong->read(app_) : nullptr;
}

std::optional<gui::Utf16Selection> EditorInputHandler::selected_text_range() {
  if (const Editor* e = read()) return input_selected_range(*e);
  return std::nullopt;
}

std::optional<gui::Utf16Range> EditorInputHandler::marked_text_range() {
  if (const Editor* e = read()) return input_marked_range(*e);
  return std::nullopt;
}

std::optional<std::string> EditorInputHandler::text_for_range(gui::Utf16Range range,
                                                              gui::Utf16Range* adjusted) {
  const Editor* e = read();
  if (!e) return std::nullopt;
  auto [text, used] = input_text_for_range(*e, range);
  // Reports the range the text really covers, which may differ from the one asked for.
  if (adjusted) *adjusted = used;
  return text;
}

std::optional<gui::Bounds> EditorInputHandler::bounds_for_range(gui::Utf16Range range) {
  if (const Editor* e = read()) return input_bounds_for_range(*e, range);
  return std::nullopt;
}

std::optional<size_t> EditorInputHandler::character_index_for_point(gui::Point point) {
  if (const Editor* e = read()) return input_index_for_point(*e, point);
  return std::nullopt;
}

void EditorInputHandler::replace_text_in_range(std::optional<gui::Utf16Range> range,
                                               std::string_view text) {
  editor_.update(app_, [&](Editor& e, gui::Context<Editor>& cx) {
    // The qualifier is needed: the member of the same name would hide the free function.
    editor::replace_text_in_range(e, range, text, cx);
  });
}

void EditorInputHandler::replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range,
                                                        std::string_view text,
                                                        std::optional<gui::Utf16Range> selected) {
  editor_.update(app_, [&](Editor& e, gui::Context<Editor>& cx) {
    editor::replace_and_mark_text_in_range(e, range, text, selected, cx);
  });
}

void EditorInputHandler::unmark_text() {
  editor_.update(app_, [](Editor& e, gui::Context<Editor>& cx) {
    input_unmark(e);
    // input_unmark gets no context, so the redraw is requested here.
    cx.notify();
  });
}

}  // namespace editor
