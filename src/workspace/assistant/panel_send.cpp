// Sending: the composer's text becomes a user entry and a history message (with the
// browser page's context and the active editor's in front of it, a file that may hold
// secrets only when the user attached it on purpose), and the agent run that answers it
// starts.
#include <algorithm>

#include "ai/agent/plan.h"
#include "ai/config.h"
#include "git/secrets.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "workspace/assistant/browser_context.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

using ui::text_input::TextInput;

namespace {

// The page's address as its chip shows it: no scheme, no trailing "/", at most 48
// characters.
std::string page_chip(std::string_view url) {
  // An address without "://" keeps its first character onward; only the first "://" counts, so one
  // inside a query stays.
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  while (url.ends_with('/')) url.remove_suffix(1);
  // The limit counts characters, not bytes: a 60-character address keeps its first 47, and the
  // ellipsis brings the chip to 48.
  constexpr size_t kMaxChars = 48;
  if (text::char_count(url) <= kMaxChars) return std::string(url);
  return std::string(text::take_chars(url, kMaxChars - 1)) + "…";
}

}  // namespace

// Only builds the entry; the caller pushes it. The model id and time are those of this moment.
ChatEntry AssistantPanel::new_reply_entry(Cx& cx) const {
  ai::AiConfig config = ai::AiConfig::current(cx.app());
  return {ChatEntry::Assistant{{}, config.chat_model_id(), std::nullopt, cx.now(), std::nullopt}};
}

bool AssistantPanel::send(std::string text, std::vector<ChatImage> images, Cx& cx) {
  return send(std::move(text), std::move(images), std::nullopt, cx);
}

// Answers false, with nothing changed, for a blank question or while the active chat runs. The
// text goes on trimmed; the remaining checks are left to `send`.
bool AssistantPanel::ask_about_page(std::string_view text, std::optional<PageContext> page,
                                    Cx& cx) {
  std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return false;
  if (const Chat* current = active(); current && current->running()) return false;
  return send(std::string(trimmed), {}, std::move(page), cx);
}

// True means that the message is in the chat and `start_run` was called. Every refusal comes
// before a chat is created or changed, so the caller can keep the text and try again.
bool AssistantPanel::send(std::string text, std::vector<ChatImage> images,
                          std::optional<PageContext> page, Cx& cx) {
  // A message of white space alone is no message.
  if (text::is_blank(text)) text.clear();
  if (text.empty() && images.empty()) return false;
  // A loading chat is replaced whole once the store's thread has read it, so a message added now
  // would be lost.
  if (Chat* current = active(); current && (current->running() || current->loading)) return false;
  // The run goes by what ai.json holds now: another window may have changed the access.
  reread_config(cx);
  if (!ai::AiConfig::current(cx.app()).is_ready()) {
    view = PanelView::Settings;
    cx.notify();
    return false;
  }
  if (!project) return false;

  Chat* chat = active();
  // A chat belongs to one project root. With none active, or one from another root, the message
  // starts a new chat.
  if (!chat || chat->root != project->first) {
    chats.push_back(Chat::create(next_chat_id++, project->first, now_seconds()));
    chat = &chats.back();
    active_chat = chat->id;
  }
  view = PanelView::Chat;

  std::string message = text;
  std::vector<std::string> chips;
  if (attach_editor_context && editor_context_source) {
    // The source is asked with the chat's root, and the secret check looks at both path and text
    // before anything is attached.
    if (std::optional<OpenEditorContext> open = editor_context_source(chat->root);
        open && attaches_context(open->key,
                                 git::may_hold_secrets(open->context.path, open->context.text))) {
      const ai::prompts::EditorContext& context = open->context;
      // Compared with the last file whose context was attached, so a file that was held back
      // doesn't count as seen.
      bool changed = !chat->context_file || *chat->context_file != context.path;
      chips.push_back(context.path);
      if (context.selection) {
        chips.push_back("lines " + std::to_string(context.selection->start.line + 1) + "–" +
                        std::to_string(context.selection->end.line + 1));
      }
      std::string block = ai::prompts::editor_context(context, open->open_files, changed);
      if (changed) chat->context_file = context.path;
      message = block + "\n\n" + message;
    }
  }

  // The model reads the page's context first; the chat shows what the user typed, with
  // the page as its first chip.
  if (page) {
    // Put in front of what the editor block made, so the model reads page, editor context, then
    // typed text, with a blank line between each.
    chips.insert(chips.begin(), page_chip(page->first));
    message = browser_context(page->first, page->second) + "\n\n" + message;
  }

  if (chat->entries.empty())
    chat->title = text.empty() ? images.front().name : ai::agent::chat_title(text);

  ChatEntry reply = new_reply_entry(cx);
  // Taken before the push, so it is the index the new message gets: with 6 messages there, it is
  // 6.
  size_t history_index = chat->history_size();
  if (!images.empty()) {
    Message::UserImages m{std::move(message), {}};
    // Copied, not moved: the user entry below takes the images themselves.
    for (const ChatImage& image : images) m.images.push_back(image.data_url);
    chat->history.push_back({std::move(m)});
  } else {
    chat->history.push_back(Message::user(std::move(message)));
  }
  // Holds the text as typed; the context blocks are only in the history message.
  ChatEntry::User user{text, std::move(chips), std::move(images), history_index};
  chat->entries.push_back({std::move(user)});
  chat->entries.push_back(std::move(reply));
  // Usage counts from this message on; the run's `AddUsage` and `AddCost` steps add to it.
  chat->usage = Usage{};

  // Only a repeat of the latest prompt is skipped: A, A keeps one, while A, B, A keeps three.
  if (!text.empty() && (sent_prompts.empty() || sent_prompts.back() != text)) {
    sent_prompts.push_back(text);
  }
  recall.reset();
  follow_bottom = true;
  // From here on the chat goes by its id, since the calls below look it up themselves.
  ChatId id = chat->id;
  save_chat(id, cx);
  start_run(id, cx);
  cx.notify();
  return true;
}

// Normalised, so "src/./a.cpp" and "src/a.cpp" share one key. Without a file, the shown name is
// the key.
std::string context_key(const std::optional<std::filesystem::path>& file, std::string_view shown) {
  return file ? text::to_utf8_lossy(file->lexically_normal().string()) : std::string(shown);
}

bool AssistantPanel::attaches_context(std::string_view key, bool secret) const {
  // `secret_attached` holds a single key, so attaching one such file on purpose doesn't let the
  // next one through.
  return attach_editor_context && (!only_on_purpose(key, secret) || secret_attached == key);
}

bool AssistantPanel::only_on_purpose(std::string_view key, bool secret) const {
  return secret || withheld_files.contains(std::string(key));
}

void AssistantPanel::withhold_context(std::string key) {
  // An earlier deliberate attach of this file ends too; it takes another `toggle_context` to send
  // it again.
  if (secret_attached == key) secret_attached.reset();
  withheld_files.insert(std::move(key));
}

void AssistantPanel::toggle_context(std::optional<std::string_view> key, bool secret) {
  // Goes by what is attached now, not by the switch alone. With the switch on and a secret file
  // held back, the first call attaches that file and the second turns the switch off.
  if (key ? attaches_context(*key, secret) : attach_editor_context) {
    attach_editor_context = false;
    secret_attached.reset();
    return;
  }
  attach_editor_context = true;
  if (key && only_on_purpose(*key, secret)) secret_attached = std::string(*key);
}

bool AssistantPanel::submit(Cx& cx) {
  std::string text = composer.read(cx.app()).text().str();
  std::vector<ChatImage> images;
  for (const Attachment& a : attachments) {
    if (!a.removed_at) images.push_back(a.image);
  }
  // On a refusal the composer and attachments stay as they are, ready for another try.
  if (!send(std::move(text), std::move(images), cx)) return false;
  composer.update(cx.app(), [](TextInput& input, auto& icx) { input.clear(icx); });
  gui::Instant now = cx.now();
  for (Attachment& a : attachments) {
    if (!a.removed_at) a.removed_at = now;
  }
  attach_error.reset();
  return true;
}

// False only while the active chat runs. If `submit` refuses, the question stays in the composer.
// Attachments not yet removed go along with it.
bool AssistantPanel::ask_in_new_chat(std::string text, Cx& cx) {
  if (Chat* current = active(); current && current->running()) return false;
  // With no active chat, `send` creates one.
  active_chat.reset();
  view = PanelView::Chat;
  follow_bottom = true;
  cx.notify();
  composer.update(cx.app(), [&](TextInput& input, auto& icx) { input.set_text(text, icx); });
  submit(cx);
  return true;
}

}  // namespace workspace::assistant
