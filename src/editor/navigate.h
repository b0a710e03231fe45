// Navigation from the editor: the go-to-definition, find-references and rename keys.
// The requests themselves go through the language-server client.
#pragma once

namespace gui {
class App;
}

namespace editor_navigate {
// Registers f12, shift-f12 and f2 in "Editor" as one batch.
void key_bindings(gui::App& app);
}  // namespace editor_navigate
