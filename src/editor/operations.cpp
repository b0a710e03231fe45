// Making an editor as an entity and showing it as a view, for the files that do so
// without the class (operations.h).
#include "editor/operations.h"

#include "editor/editor.h"
#include "editor/preload.h"

namespace editor {

gui::Entity<Editor> new_editor(gui::App& app, std::optional<std::filesystem::path> path,
                               std::string_view text, std::filesystem::path root) {
  return app.create<Editor>([&](gui::Context<Editor>& cx) {
    return Editor::create(std::move(path), text, std::move(root), cx);
  });
}

gui::Entity<Editor> new_editor(gui::App& app, Preloaded file, std::filesystem::path root) {
  return app.create<Editor>([&](gui::Context<Editor>& cx) {
    return Editor::create(std::move(file), std::move(root), cx);
  });
}

gui::AnyView view_of(const gui::Entity<Editor>& editor) {
  return gui::AnyView(editor);
}

}  // namespace editor
