#include "extensions.h"

namespace extensions {

std::optional<std::filesystem::path> IconTheme::file_icon(std::string_view,
                                                          std::string_view) const {
  return std::nullopt;
}

std::optional<std::filesystem::path> IconTheme::folder_icon(std::string_view, bool,
                                                            std::string_view) const {
  return std::nullopt;
}

std::shared_ptr<const InstalledExtension> active_icon_theme() {
  // No installed-extension list exists yet, so no id can match.
  return nullptr;
}

}  // namespace extensions
