// The editor types that other headers name in their declarations (a tab is a
// `gui::Entity<editor::Editor>`, a parameter an `const Editor&`) without using them.
// Including this instead of `editor.h` keeps such a header from pulling in the editor and
// all it holds, so touching the editor rebuilds what uses it rather than all that names
// it. A file that reads an editor or tells it what to do includes `facts.h` or
// `operations.h`, and `editor/editor.h` only when it needs the class itself.
#pragma once

namespace editor {

class Editor;
struct EditorEvent;

}  // namespace editor
