// What the panel's buttons, blocks and composer keys do.
#include "ai/config.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

using ui::text_input::TextInput;

namespace {

// Answers the approval of `call_id` in `chat`; a card never answers another's approval.
void answer(Chat& chat, std::string_view call_id, bool run) {
  // A click can come late: once cancel or the end of the run has cleared the pending approval, or
  // another call waits, the id no longer matches and nothing happens.
  if (!chat.pending_approval || chat.pending_approval->call_id != call_id) return;
  chat.pending_approval->answer(call_id, run);
  chat.pending_approval.reset();
}

}  // namespace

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

// The wider access is saved before the waiting call is answered, and it stays even if `call_id` no
// longer matches a pending approval.
void AssistantPanel::always_allow(std::string_view call_id, Cx& cx) {
  save_config([](ai::AiConfig& c) { c.access = ai::ToolAccess::Full; }, cx);
  open_menu.reset();
  cx.notify();
  approve_tool_call(call_id, cx);
}

void AssistantPanel::composer_escape(Cx& cx) {
  // Escape stops a running reply first; with the run ended, the next press reaches the editor.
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
  // Entry and block are positions, and cancel, retry and regenerate remove entries, so both are
  // checked against the current sizes.
  if (Chat* chat = find_chat(id); chat && entry < chat->entries.size()) {
    ChatEntry::Assistant* reply = chat->entries[entry].assistant();
    if (reply && block < reply->blocks.size()) {
      if (auto* thinking = std::get_if<ReplyBlock::Thinking>(&reply->blocks[block].kind)) {
        // Set from what the caller says was on screen, not from the stored value: shown open
        // stores false, whatever was there.
        thinking->expanded = !shown_open;
      }
    }
  }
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
  // With three sent prompts, index 1 moves to 2 and shows the last; the next call finds 2 + 1 < 3
  // false and ends the recall.
  if (recall->first + 1 < sent_prompts.size()) {
    ++recall->first;
    text = sent_prompts[recall->first];
  } else {
    // Past the newest prompt, the text kept in `recall` goes back to the composer; it is moved out
    // before the reset destroys it.
    text = std::move(recall->second);
    recall.reset();
  }
  composer.update(cx.app(), [&](TextInput& input, auto& icx) { input.set_text(text, icx); });
}

// The panel opens nothing itself; it only emits the event, and the chat stays unchanged.
void AssistantPanel::open_tool_path(std::filesystem::path path, Cx& cx) {
  cx.emit(AssistantEvent{AssistantEvent::OpenPath{std::move(path), std::nullopt}});
}

void AssistantPanel::show_image(const ChatImage& image, Cx& cx) {
  cx.emit(AssistantEvent{AssistantEvent::ShowImage{image}});
}

}  // namespace workspace::assistant
