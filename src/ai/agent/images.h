// Pictures for the model: which paths are image files, and one image read, checked and
// made into the data URL a request carries. The composer's attachments and the agent's
// read_file of a picture share this preparation.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "gui/shared_string.h"

namespace ai::agent {

// A prepared image: its name (file name, "image" or "Pasted image.png") and
// "data:{media type};base64,{bytes}".
struct PreparedImage {
  std::string name;
  gui::SharedString data_url;
};

// png, jpg, jpeg, gif, webp, bmp, tif, tiff or ico, ASCII letters in any case.
bool is_image_path(const std::filesystem::path& path);

Result<PreparedImage> prepare_image(std::string name, const std::string& bytes);
// Refuses a path that is not an image path before opening it.
Result<PreparedImage> prepare_image_file(const std::filesystem::path& path);

}  // namespace ai::agent
