// Putting extensions into the extensions folder and taking them out: a GitHub archive
// downloaded and unpacked, or a local folder copied, into a private staging folder; the
// manifest checked; ".source" written; then moved into place under its id. An update
// sets the old copy aside and drops it only once the new one is in place. Blocking:
// install runs on the background executor.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "extensions/installed.h"
#include "workspace/extensions_page/source.h"

namespace workspace::extensions_page {

// The largest archive download, counted on the compressed body.
inline constexpr size_t kMaxArchiveBytes = size_t{100} << 20;

// Installs the extension from `source`; its manifest, or a sentence for the user.
Result<extensions::Manifest> install(const ExtensionSource& source);

// Removes an installed extension's folder; it must lie directly in the extensions folder.
Result<void> uninstall(const extensions::InstalledExtension& extension);

// Copies the contents of `from` into `to` recursively, leaving out ".git" and links.
Result<void> copy_dir(const std::filesystem::path& from, const std::filesystem::path& to);

// The archive address of a GitHub source; the ref is percent-encoded as one segment.
std::string archive_url(const ExtensionSource::GitHub& source);

}  // namespace workspace::extensions_page
