// What the panel's buttons, blocks and composer keys do.
#include "ai/agent/images.h"
#include "ai/config.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

using ui::text_input::TextInput;

namespace {

// Answers the approval of `call_id` in `chat`; a card never answers another's approval.
void answer(Chat& chat, std::string_view call_id, bool run) {
  if (!chat.pending_approval || chat.pending_approval->call_id != call_id) return;
  chat.pending_approval->answer(call_id, run);
  chat.pending_approval.reset();
}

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

void AssistantPanel::approve_tool_call(std::string_view call_id, Cx& cx) {
  if (!active_chat) return;
  if (Chat* chat = active()) answer(*chat, call_id, true);
  cx.notify();
}

void AssistantPanel::skip_tool_call(std::string_view call_id, Cx& cx) {
  if (!active_chat) return;
  if (Chat* chat = active()) answer(*chat, call_id, false);
  cx.notify();
}

void AssistantPanel::always_allow(std::string_view call_id, Cx& cx) {
  save_config([](ai::AiConfig& c) { c.access = ai::ToolAccess::Full; }, cx);
  open_menu.reset();
  cx.notify();
  approve_tool_call(call_id, cx);
}

void AssistantPanel::composer_escape(Cx& cx) {
  if (Chat* chat = active(); chat && chat->running()) {
    cancel(cx);
    return;
  }
  cx.emit(AssistantEvent{AssistantEvent::FocusEditor{}});
}

void AssistantPanel::toggle_tool_block(std::string_view call_id, Cx& cx) {
  Chat* chat = active();
  if (!chat) return;
  ReplyBlock::Tool* block = chat->find_tool_block(call_id);
  if (!block) return;
  block->expanded = !block->expanded;
  cx.notify();
}

void AssistantPanel::toggle_thinking(ChatId id, size_t entry, size_t block, bool shown_open,
                                     Cx& cx) {
  if (Chat* chat = find_chat(id); chat && entry < chat->entries.size()) {
    ChatEntry::Assistant* reply = chat->entries[entry].assistant();
    if (reply && block < reply->blocks.size()) {
      if (auto* thinking = std::get_if<ReplyBlock::Thinking>(&reply->blocks[block].kind)) {
        thinking->expanded = !shown_open;
      }
    }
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

void AssistantPanel::choose_model(std::string model, Cx& cx) {
  save_config([model = std::move(model)](ai::AiConfig& c) { c.set_chat_model(model); }, cx);
  open_menu.reset();
  cx.notify();
  open_submenu.reset();
  cx.notify();
}

void AssistantPanel::recall_next(Cx& cx) {
  if (!recall) return;
  std::string text;
  if (recall->first + 1 < sent_prompts.size()) {
    ++recall->first;
    text = sent_prompts[recall->first];
  } else {
    text = std::move(recall->second);
    recall.reset();
  }
  composer.update(cx.app(), [&](TextInput& input, auto& icx) { input.set_text(text, icx); });
}

void AssistantPanel::open_tool_path(std::filesystem::path path, Cx& cx) {
  cx.emit(AssistantEvent{AssistantEvent::OpenPath{std::move(path), std::nullopt}});
}

void AssistantPanel::show_image(const ChatImage& image, Cx& cx) {
  cx.emit(AssistantEvent{AssistantEvent::ShowImage{image}});
}

}  // namespace workspace::assistant
