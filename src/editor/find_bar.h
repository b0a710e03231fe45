// The find bar: a small floating panel at the top right of an editor with the find
// input and its option chips, the match count, previous, next and close, and the
// replace row that slides open and shut. Rebuilt from the find state at every render.
#pragma once

#include "editor/forward.h"
#include "gui/element.h"
#include "gui/forward.h"

namespace editor {

// The bar's element tree; called while the editor's find state exists.
gui::AnyElement render_find_bar(Editor& editor, gui::Window& window, gui::Context<Editor>& cx);

}  // namespace editor
