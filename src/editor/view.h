// The key context of the editor's text area, which its view sets on the root element and
// a test's dispatch tree sets on its own node (view.cpp, with the editor's render).
#pragma once

#include "editor/forward.h"
#include "gui/forward.h"

namespace gui {
struct KeyContext;
}

namespace editor {

// The key context of the text area: "Editor" with "completing", "ghost", "finding".
gui::KeyContext key_context(const Editor& e);

}  // namespace editor
