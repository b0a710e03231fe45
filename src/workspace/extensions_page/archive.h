// Unpacking a downloaded extension archive (gzip-compressed tar) into a folder. The one
// place that uses the archive library. An archive holding a link, an absolute path or a
// ".." component is refused whole: nothing it holds may land outside the folder.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace workspace::extensions_page {

// Unpacks the archive file `archive` into the existing folder `into`; the error is the
// archive library's text or the reason an entry was refused.
Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace workspace::extensions_page
