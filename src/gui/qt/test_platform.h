// Tests of the Qt window: the real Qt platform for an application (offscreen in tests).
#pragma once

namespace gui {
class App;
}

namespace gui::test {

// Gives `app` the real Qt platform, creating the offscreen Qt application first.
void use_qt_platform(App& app);

}  // namespace gui::test
