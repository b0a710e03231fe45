// The images attached to the next message: pasted from the clipboard, dropped on the
// composer or picked in the file dialog, decoded off the UI thread and taken in order;
// one that cannot be read leaves its sentence as the attachment error.
#include "ai/agent/images.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {
namespace {

// A prepared image as an attachment's picture.
Result<ChatImage> chat_image(Result<ai::agent::PreparedImage> prepared) {
  if (!prepared.ok()) return prepared.error();
  std::optional<ChatImage> image =
      ChatImage::from_data_url(std::move(prepared->name), std::move(prepared->data_url));
  if (!image) return err("That image couldn't be read.");
  return std::move(*image);
}

// The extension of a pasted image's name by its clipboard format.
std::string_view pasted_extension(std::string_view format) {
  if (format == "jpeg" || format == "jpg") return "jpg";
  for (std::string_view known : {"png", "webp", "gif", "svg", "bmp", "tiff"}) {
    if (format == known) return known;
  }
  return "png";
}

}  // namespace

void AssistantPanel::paste_image(const gui::ClipboardEntry& image, Cx& cx) {
  std::string name = "Pasted image." + std::string(pasted_extension(image.image_format));
  cx.spawn([name = std::move(name), bytes = image.image_bytes](gui::WeakEntity<AssistantPanel> weak,
                                                               gui::App& app) -> gui::Task<> {
      Result<ChatImage> loaded = co_await app.background(
          [name, bytes] { return chat_image(ai::agent::prepare_image(name, bytes)); });
      std::vector<Result<ChatImage>> results;
      results.push_back(std::move(loaded));
      weak.update(
          app, [&](AssistantPanel& self, Cx& cx) { self.add_attachments(std::move(results), cx); });
    }).detach();
}

void AssistantPanel::load_attachments(std::vector<std::filesystem::path> paths, Cx& cx) {
  if (paths.empty()) return;
  cx.spawn([paths = std::move(paths)](gui::WeakEntity<AssistantPanel> weak,
                                      gui::App& app) -> gui::Task<> {
      std::vector<Result<ChatImage>> results = co_await app.background([paths] {
        std::vector<Result<ChatImage>> out;
        for (const std::filesystem::path& path : paths) {
          out.push_back(chat_image(ai::agent::prepare_image_file(path)));
        }
        return out;
      });
      weak.update(
          app, [&](AssistantPanel& self, Cx& cx) { self.add_attachments(std::move(results), cx); });
    }).detach();
}

void AssistantPanel::pick_attachments(gui::Window& window, Cx& cx) {
  gui::PathPromptOptions options;
  options.multiple = true;
  options.prompt = "Attach";
  std::vector<std::string> images;
  for (std::string_view ext : ai::agent::image_extensions())
    images.push_back("*." + std::string(ext));
  options.filters = {{"Images", std::move(images)}, {"All Files", {"*"}}};
  auto answer = cx.app().prompt_for_paths(options);
  cx.spawn([answer = std::move(answer), id = window.id()](gui::WeakEntity<AssistantPanel> weak,
                                                          gui::App& app) mutable -> gui::Task<> {
      std::optional<std::vector<std::filesystem::path>> chosen = co_await answer;
      // Chosen or not, the typing goes on in the composer, in the window that asked.
      weak.update(app, [&](AssistantPanel& self, Cx& cx) {
        if (gui::Window* w = app.window(id)) {
          w->activate();
          self.composer.read(app).focus_handle().focus(*w);
        }
        if (chosen && !chosen->empty()) self.load_attachments(std::move(*chosen), cx);
      });
    }).detach();
}

void AssistantPanel::add_attachments(std::vector<Result<ChatImage>> results, Cx& cx) {
  attach_error.reset();
  for (Result<ChatImage>& r : results) {
    if (!r.ok()) {
      attach_error = r.message();
      continue;
    }
    attachments.push_back({std::move(*r), cx.now(), std::nullopt, next_attachment_id++});
  }
  cx.notify();
}

void AssistantPanel::remove_attachment(uint64_t id, Cx& cx) {
  for (Attachment& a : attachments) {
    if (a.id == id && !a.removed_at) a.removed_at = cx.now();
  }
  attach_error.reset();
  cx.notify();
}

}  // namespace workspace::assistant
