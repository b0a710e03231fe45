// What an editor tells its subscribers, apart from the editor itself, so that the
// workspace's handlers of these events need not include the whole `Editor`.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "format/runner.h"
#include "lsp/navigation.h"

namespace editor {

// What an editor tells its subscribers (the workspace).
struct EditorEvent {
  // The file was written.
  struct Saved {};
  // The editor shows another path now.
  struct PathChanged {};
  // The document was edited while its server's process had ended: start it anew.
  struct ServerNeeded {};
  // A formatter is missing or can't read the language: the workspace offers to install it.
  struct OfferFormatterInstall {
    format::FormatterInstall offer;
  };
  // Edits for several files at once (a rename): the workspace applies them to open tabs
  // and to files on disk alike.
  struct ApplyFileEdits {
    std::vector<lsp::FileEdits> files;
  };
  // Open this place of another file.
  struct OpenLocation {
    lsp::Location location;
  };
  // List these places under the title, in the server's order.
  struct ShowLocations {
    std::string title;
    std::vector<lsp::Location> locations;
  };
  // A sentence the user needs whole, more than the status bar's notice holds: the
  // workspace shows it in a dialog.
  struct Tell {
    std::string sentence;
  };
  std::variant<Saved, PathChanged, ServerNeeded, OfferFormatterInstall, ApplyFileEdits,
               OpenLocation, ShowLocations, Tell>
      value;
};

}  // namespace editor
