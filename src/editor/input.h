// The window text-input handler of an editor's text area: committed text, input-method
// compositions and the platform's range queries, in UTF-16 offsets counted from the
// start of the cursor's line. The text area registers one for its editor every frame.
#pragma once

#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/input_handler.h"

namespace editor {

// Forwards the platform's text input to one editor; does nothing once it is gone.
class EditorInputHandler : public gui::InputHandler {
 public:
  EditorInputHandler(gui::App& app, gui::WeakEntity<Editor> editor)
      : app_(app), editor_(std::move(editor)) {}

  std::optional<gui::Utf16Selection> selected_text_range() override;
  std::optional<gui::Utf16Range> marked_text_range() override;
  std::optional<std::string> text_for_range(gui::Utf16Range range,
                                            gui::Utf16Range* adjusted) override;
  void replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text) override;
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                      std::optional<gui::Utf16Range> selected) override;
  void unmark_text() override;
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range range) override;
  std::optional<size_t> character_index_for_point(gui::Point point) override;

 private:
  const Editor* read() const;
  gui::App& app_;
  gui::WeakEntity<Editor> editor_;
};

}  // namespace editor
