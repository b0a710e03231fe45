// What the application needs from the widgets before its first window opens: the
// embedded pictures as its asset source and the default key bindings of the text input
// ("TextInput") and of selectable text ("SelectableText").
#pragma once

namespace gui {
class App;
}

namespace ui {

void init_widgets(gui::App& app);

}  // namespace ui
