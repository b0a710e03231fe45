// Pictures for the model: which paths are image files, and one image read, checked and
// made into the data URL a request carries. The composer's attachments and the agent's
// read_file of a picture share this preparation.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gui/executor.h"
#include "gui/forward.h"
#include "gui/shared_string.h"

namespace ai::agent {

// A prepared image: its name (file name, "image" or "Pasted image.png") and
// "data:{media type};base64,{bytes}".
struct PreparedImage {
  std::string name;
  gui::SharedString data_url;
};

// The extensions of the image files taken, in lower case: png, jpg, jpeg, gif, webp, bmp,
// tif, tiff and ico.
std::span<const std::string_view> image_extensions();
// One of those extensions, ASCII letters in any case.
bool is_image_path(const std::filesystem::path& path);

Result<PreparedImage> prepare_image(std::string name, const std::string& bytes);
// Refuses a path that is not an image path before opening it.
Result<PreparedImage> prepare_image_file(const std::filesystem::path& path);

// The composer's loading: each path (or one pasted image) prepared on the background
// executor, one result per image in order, handed back on the UI thread.
gui::Task<std::vector<Result<PreparedImage>>> prepare_image_files_task(
    gui::App& app, std::vector<std::filesystem::path> paths);
gui::Task<Result<PreparedImage>> prepare_image_task(gui::App& app, std::string name,
                                                    std::string bytes);

}  // namespace ai::agent
