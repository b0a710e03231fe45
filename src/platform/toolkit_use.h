// Background use of the window system's toolkit (Qt's image readers and writers): a
// thread holds a `ToolkitUse` while it decodes or encodes, and the toolkit's end waits
// for the uses under way and refuses later ones. So no thread is inside Qt while the
// application object goes or while the program's exit handlers run.
#pragma once

namespace platform {

// One use of the toolkit from any thread, for as long as the object lives. False once
// the toolkit has ended: the caller then gives up as on a decode that failed.
class ToolkitUse {
 public:
  ToolkitUse();
  ~ToolkitUse();
  ToolkitUse(const ToolkitUse&) = delete;
  ToolkitUse& operator=(const ToolkitUse&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_ = false;
};

// Called once, on the UI thread, before the application object is destroyed: waits for
// the uses under way (a decode: a moment) and refuses every later one.
void end_toolkit_use();

}  // namespace platform
