// The editor's transient status message, apart from the editor, for the status bar and
// the tests that read it through `notice_of`.
#pragma once

#include <string>

#include "gui/executor.h"

namespace editor {

// A transient message in the status area.
struct Notice {
  std::string text;
  bool is_error = false;
  gui::Instant shown_at;
  friend bool operator==(const Notice&, const Notice&) = default;
};

}  // namespace editor
