/*
 * Turns image files or raw image bytes into named data URLs. A file passes the extension check, is
 * read and then goes through prepare_image, the step that pasted bytes enter directly. The two
 * task functions run this same path through app.background and own their inputs, so the caller's
 * copies need not outlive the call. Failures travel as error results with a text that names the
 * image.
 */
#include "ai/agent/images.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "ai/agent/labels.h"
#include "core/ascii.h"
#include "gui/app.h"
#include "platform/fs.h"
#include "platform/image_codec.h"
#include "text/utf8.h"

namespace ai::agent {

std::span<const std::string_view> image_extensions() {
  static constexpr std::array<std::string_view, 9> kExtensions = {
      "png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff", "ico"};
  return kExtensions;
}

bool is_image_path(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".png" is refused. ".." needs its own
  // test because its last dot is at index 1.
  if (name.empty() || name == ".." || dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  if (!::text::is_valid_utf8(ext)) return false;
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view e : image_extensions()) {
    if (ext == e) return true;
  }
  return false;
}

Result<PreparedImage> prepare_image(std::string name, const std::string& bytes) {
  Result<platform::image::EncodedImage> encoded = platform::image::prepare_for_model(bytes, name);
  if (!encoded.ok()) return encoded.error();
  // The media type comes from the encoded image and not from the file's extension, so the two may
  // differ.
  std::string url =
      "data:" + encoded->media_type + ";base64," + platform::image::base64(encoded->bytes);
  return PreparedImage{std::move(name), gui::SharedString(std::move(url))};
}

Result<PreparedImage> prepare_image_file(const std::filesystem::path& path) {
  std::string name = ::text::to_utf8_lossy(path.filename().string());
  if (name.empty()) name = "image";
  if (!is_image_path(path)) return err(curly(name) + " isn't an image.");
  // The limit is 512 × 1,048,576 = 536,870,912 bytes.
  Result<std::string> bytes = platform::read_file(path, size_t{512} << 20);
  if (!bytes.ok()) return err("Couldn't read " + curly(name) + ": " + bytes.message());
  return prepare_image(std::move(name), *bytes);
}

gui::Task<std::vector<Result<PreparedImage>>> prepare_image_files_task(
    gui::App& app, std::vector<std::filesystem::path> paths) {
  return app.background([paths = std::move(paths)] {
    std::vector<Result<PreparedImage>> out;
    // A file that fails adds its error to the list and the loop goes on, which keeps results and
    // paths matched by index.
    for (const auto& path : paths) out.push_back(prepare_image_file(path));
    return out;
  });
}

gui::Task<Result<PreparedImage>> prepare_image_task(gui::App& app, std::string name,
                                                    std::string bytes) {
  // The lambda is mutable so that its own copy of the name can be moved out.
  return app.background([name = std::move(name), bytes = std::move(bytes)]() mutable {
    return prepare_image(std::move(name), bytes);
  });
}

}  // namespace ai::agent
