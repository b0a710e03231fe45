// What the extensions page shows, kept apart from its drawing: the catalogue's state
// with its fetch, and the one status line of installs and removals with the handlers
// that start them. Runs on the UI thread; installs and fetches go to the background
// executor and come back through tasks that apply only while the model exists.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "extensions/installed.h"
#include "gui/app.h"
#include "settings/update.h"
#include "workspace/extensions_page/catalog.h"
#include "workspace/extensions_page/source.h"

namespace workspace::extensions_page {

// Where the catalogue stands.
struct CatalogState {
  struct NotLoaded {};
  struct Loading {};
  struct Loaded {
    std::vector<CatalogEntry> entries;
  };
  struct Failed {
    std::string message;
  };
  std::variant<NotLoaded, Loading, Loaded, Failed> value;
};

// The status line beside the add-extension input.
struct InstallStatus {
  enum class Kind { Idle, Running, Done, Failed };
  Kind kind = Kind::Idle;
  std::string text;
  bool operator==(const InstallStatus&) const = default;
};

// What the model tells the page: an install succeeded, so the input is cleared.
struct ExtensionsEvent {
  struct InputCleared {};
  std::variant<InputCleared> value;
};

inline constexpr std::string_view kInputHelp =
    "Write owner/repo, paste a GitHub link, or give the path of a folder.";

// The extensions page's state and actions.
class ExtensionsModel : public gui::EventEmitter<ExtensionsEvent> {
 public:
  CatalogState catalog;
  // The running fetch; replacing it cancels the previous one.
  gui::Task<> catalog_task;
  InstallStatus install_status;

  // Starts a fetch; only the newest one can change the state.
  void load_catalog(gui::Context<ExtensionsModel>& cx);
  void apply_catalog(Result<std::vector<CatalogEntry>> result, gui::Context<ExtensionsModel>& cx);
  // The add-extension input's text submitted.
  void submit_extension_input(std::string_view text, gui::Context<ExtensionsModel>& cx);
  // Starts an install unless one runs.
  void install_extension(ExtensionSource source, gui::Context<ExtensionsModel>& cx);
  void finish_install(Result<extensions::Manifest> result, gui::Context<ExtensionsModel>& cx);
  // Removes an installed extension; the built-in icons return when it was the theme.
  void remove_extension(const std::shared_ptr<const extensions::InstalledExtension>& extension,
                        settings::SettingsWindow& window, gui::Context<ExtensionsModel>& cx);
};

}  // namespace workspace::extensions_page
