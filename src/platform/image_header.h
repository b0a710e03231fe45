// The pixel size of an image file read from its header alone, by the decoder its
// extension names (png, jpg, jpeg, gif, bmp, tif, tiff, ico, webp, any letter case).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace platform::image {

// Width and height; none when the file cannot be opened, its extension names no known
// format, or the header is not of that format. The pixels are not decoded.
std::optional<std::pair<uint32_t, uint32_t>> header_size(const std::filesystem::path& path);

}  // namespace platform::image
