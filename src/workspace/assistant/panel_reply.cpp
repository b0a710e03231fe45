// A model reply reaching its chat (streamed events, the completed reply with its tool
// calls, tool progress, the end of the run), and the other ends of a run: stopped by
// the user, failed, or started again by regenerate and retry.
#include <set>

#include "ai/agent/labels.h"
#include "ai/agent/plan.h"
#include "ai/config.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

namespace {

using ai::client::StreamDone;
using ai::client::StreamEvent;

constexpr std::string_view kNoText = "(The model returned no text.)";
// A reply coming in is saved this often, so that a crash or a kill keeps what came.
constexpr gui::Duration kStreamSaveInterval = std::chrono::seconds(1);

// A tool call's arguments as an object; an empty object when they are not one.
ai::Json arguments_object(std::string_view text) {
  Result<ai::Json> parsed = ai::parse_json(text);
  if (parsed.ok() && parsed->is_object()) return std::move(*parsed);
  return ai::Json::object();
}

void add_cost(std::optional<double>& total, std::optional<double> more) {
  if (more) total = total.value_or(0) + *more;
}

// Puts a call in `state` with the caption that stays with it, stored too: the past tense
// once it ran, what it asked to do when it never ran (skipped or stopped).
void settle(ReplyBlock::Tool& block, ToolState state) {
  if (state.kind == ToolState::Kind::Done && block.done_label) block.label = *block.done_label;
  if (state.kind == ToolState::Kind::Skipped && !block.ask_label.empty())
    block.label = block.ask_label;
  block.state = std::move(state);
}

}  // namespace

// ---- replies ----

ai::agent::StreamOutcome AssistantPanel::apply_stream_event(ChatId id,
                                                            std::vector<StreamEvent> events,
                                                            Cx& cx) {
  Chat* chat = find_chat(id);
  if (!chat) return {};
  ai::agent::StreamOutcome outcome;
  ChatEntry::Assistant* reply = chat->last_assistant();
  gui::Instant now = cx.now();
  // Text blocks are parsed once per batch, and only from their last block that the
  // batch could change: what a batch shows is the same as parsing the whole text.
  std::set<size_t> unparsed;
  for (StreamEvent& event : events) {
    if (auto* done = std::get_if<StreamDone>(&event.kind)) {
      outcome = std::move(*done);
      continue;
    }
    if (auto* error = std::get_if<StreamEvent::Error>(&event.kind)) {
      outcome = std::move(*error);
      continue;
    }
    // The run was stopped, or the chat has nothing to fill: this and the rest go.
    if (!reply) return {};
    if (auto* text = std::get_if<StreamEvent::Text>(&event.kind)) {
      chat->close_open_thinking(now);
      auto* last = reply->blocks.empty()
                       ? nullptr
                       : std::get_if<ReplyBlock::Text>(&reply->blocks.back().kind);
      if (last) {
        last->text += text->text;
      } else {
        reply->blocks.push_back({ReplyBlock::Text{std::move(text->text), {}, 0, {}, {}}});
      }
      unparsed.insert(reply->blocks.size() - 1);
    } else if (auto* reasoning = std::get_if<StreamEvent::Reasoning>(&event.kind)) {
      auto* last = reply->blocks.empty()
                       ? nullptr
                       : std::get_if<ReplyBlock::Thinking>(&reply->blocks.back().kind);
      if (last && !last->took) {
        last->raw += reasoning->text;
      } else {
        reply->blocks.push_back(
            {ReplyBlock::Thinking{std::move(reasoning->text), now, std::nullopt, std::nullopt}});
      }
    } else if (auto* started = std::get_if<StreamEvent::ToolCallStarted>(&event.kind)) {
      chat->close_open_thinking(now);
      std::string label = ai::agent::tool_label(started->name, ai::Json::object());
      reply->blocks.push_back({ReplyBlock::Tool{ToolState{},
                                                "",
                                                std::move(started->name),
                                                std::move(label),
                                                std::nullopt,
                                                std::nullopt,
                                                false,
                                                {}}});
    }
  }
  for (size_t index : unparsed) {
    auto& block = std::get<ReplyBlock::Text>(reply->blocks[index].kind);
    block.growing.update(block.text, block.parsed);
  }
  if (reply && (!chat->saved_at || now - *chat->saved_at >= kStreamSaveInterval))
    save_streamed_reply(id, cx);
  if (follow_bottom) scroll_to_end();
  cx.notify();
  return outcome;
}

void AssistantPanel::add_tool_blocks(ChatId id, const StreamDone& done, Cx& cx) {
  Chat* chat = find_chat(id);
  if (!chat) return;
  chat->close_open_thinking(cx.now());
  if (done.usage) {
    chat->context_tokens = done.usage->prompt_tokens + done.usage->completion_tokens;
    chat->usage.prompt_tokens += done.usage->prompt_tokens;
    chat->usage.completion_tokens += done.usage->completion_tokens;
    add_cost(chat->usage.cost, done.usage->cost);
  }
  if (ChatEntry::Assistant* reply = chat->last_assistant()) {
    const std::vector<ai::client::ToolCall>& calls = done.tool_calls;
    auto bind = [](ReplyBlock::Tool& block, const ai::client::ToolCall& call) {
      ai::Json args = arguments_object(call.arguments);
      block.call_id = call.id;
      block.label = ai::agent::tool_label(call.name, args);
      block.done_label = ai::agent::tool_done_label(call.name, args);
      block.ask_label = ai::agent::tool_ask_label(call.name, args);
      // Each call runs in its turn; until then its block says it waits.
      block.state = ToolState::queued();
    };
    // Only this turn's blocks count: those announced while it streamed (no call id yet).
    size_t bound = 0;
    for (ReplyBlock& block : reply->blocks) {
      auto* tool = std::get_if<ReplyBlock::Tool>(&block.kind);
      if (!tool || !tool->call_id.empty() || bound == calls.size()) continue;
      bind(*tool, calls[bound++]);
    }
    for (size_t i = bound; i < calls.size(); ++i) {
      ReplyBlock::Tool tool{ToolState{},  "",           calls[i].name, "",
                            std::nullopt, std::nullopt, false,         {}};
      bind(tool, calls[i]);
      reply->blocks.push_back({std::move(tool)});
    }
  }
  chat->history.push_back(
      {Message::Assistant{done.content, done.tool_calls, done.reasoning_details}});
  save_chat(id, cx);
  cx.notify();
}

void AssistantPanel::set_tool_state(ChatId id, std::string_view call_id, ToolState state,
                                    std::optional<ToolDetail> detail, Cx& cx) {
  if (Chat* chat = find_chat(id)) {
    if (ReplyBlock::Tool* block = chat->find_tool_block(call_id)) {
      settle(*block, std::move(state));
      if (detail) block->detail = std::move(detail);
    }
  }
  if (follow_bottom) scroll_to_end();
  cx.notify();
}

void AssistantPanel::end_run(Chat& chat) {
  chat.run.reset();
  chat.cancel_flag.reset();
  chat.pending_approval.reset();
  chat.waiting_for_servers = 0;
  chat.reading_history = false;
  chat.request_unanswered_since.reset();
}

void AssistantPanel::finish_reply(ChatId id, Cx& cx) {
  Chat* chat = find_chat(id);
  if (!chat) return;
  end_run(*chat);
  flush_pending_notes(*chat);
  std::optional<std::string> label;
  if (chat->usage.prompt_tokens + chat->usage.completion_tokens > 0) {
    label = ai::agent::format_usage(chat->usage);
  }
  if (ChatEntry::Assistant* reply = chat->last_assistant()) {
    reply->usage_label = label;
    reply->took = cx.now() - reply->started;
    if (reply->blocks.empty())
      reply->blocks.push_back(ReplyBlock::text(std::string(kNoText), kRevealAll));
  }
  if (follow_bottom) scroll_to_end();
  save_chat(id, cx);
  if (std::holds_alternative<ModelList::NotLoaded>(models.state)) {
    models.state = ModelList::Loading{};
    load_models(cx);
  }
  cx.notify();
}

// ---- stopping, failing, retrying ----

void AssistantPanel::cancel(Cx& cx) {
  Chat* chat = active();
  if (!chat || !chat->running()) return;
  if (chat->cancel_flag) (*chat->cancel_flag)->store(true);
  end_run(*chat);
  chat->close_open_thinking(cx.now());
  for (ChatEntry& entry : chat->entries) {
    ChatEntry::Assistant* reply = entry.assistant();
    if (!reply) continue;
    for (ReplyBlock& block : reply->blocks) {
      auto* tool = std::get_if<ReplyBlock::Tool>(&block.kind);
      using K = ToolState::Kind;
      if (tool && (tool->state.kind == K::Preparing || tool->state.kind == K::Queued ||
                   tool->state.kind == K::Running || tool->state.kind == K::AwaitingApproval)) {
        settle(*tool, ToolState::skipped("Stopped"));
      }
    }
  }
  for (std::string& call : unanswered_calls(chat->history)) {
    chat->history.push_back({Message::Tool{std::move(call), "Cancelled by the user."}});
  }
  flush_pending_notes(*chat);
  if (ChatEntry::Assistant* reply = chat->last_assistant(); reply && reply->blocks.empty()) {
    chat->entries.pop_back();
    chat->changed_from(chat->entries.size());
  }
  chat->entries.push_back({ChatEntry::Notice{"Stopped"}});
  save_chat(chat->id, cx);
  cx.notify();
}

void AssistantPanel::fail_pending_tools(ChatId id, std::string error, Cx& cx) {
  Chat* chat = find_chat(id);
  if (!chat) return;
  end_run(*chat);
  chat->close_open_thinking(cx.now());
  if (ChatEntry::Assistant* reply = chat->last_assistant(); reply && reply->blocks.empty()) {
    chat->entries.pop_back();
    chat->changed_from(chat->entries.size());
  }
  if (!chat->history.empty()) {
    if (const auto* last = std::get_if<Message::Assistant>(&chat->history.back().kind)) {
      std::vector<ai::client::ToolCall> calls = last->tool_calls;
      for (ai::client::ToolCall& call : calls) {
        chat->history.push_back(
            {Message::Tool{std::move(call.id), "The request failed before this ran."}});
      }
    }
  }
  flush_pending_notes(*chat);
  chat->entries.push_back({ChatEntry::Error{std::move(error)}});
  if (follow_bottom) scroll_to_end();
  save_chat(id, cx);
  cx.notify();
}

void AssistantPanel::regenerate(Cx& cx) {
  ChatEntry reply = new_reply_entry(cx);
  Chat* chat = active();
  if (!chat || chat->running()) return;
  // The history is cut back to the message regenerated: a large chat's is read first.
  if (read_history_first(
          *chat,
          [id = chat->id](AssistantPanel& p, Cx& cx) {
            if (p.active_chat == id) p.regenerate(cx);
          },
          cx))
    return;
  auto user = std::find_if(chat->entries.rbegin(), chat->entries.rend(),
                           [](const ChatEntry& e) { return e.is_user(); });
  if (user == chat->entries.rend()) return;
  std::optional<size_t> index = *user->history_index();
  chat->entries.erase(user.base(), chat->entries.end());
  chat->changed_from(chat->entries.size());
  std::vector<Message>& history = chat->history;
  if (index && *index < history.size()) {
    // Back to the very message sent with that entry: never inside a tool call and its
    // results, never to a note of the program.
    history.resize(*index + 1);
  } else if (!history.empty() && is_summary_message(history.front()) && !index) {
    // The message went into the summary; the summary stands for it.
    history.resize(1);
  } else {
    while (!history.empty() && !is_typed_message(history.back())) history.pop_back();
  }
  chat->entries.push_back(std::move(reply));
  chat->usage = Usage{};
  follow_bottom = true;
  start_run(chat->id, cx);
  cx.notify();
}

void AssistantPanel::retry(Cx& cx) {
  ChatEntry reply = new_reply_entry(cx);
  Chat* chat = active();
  if (!chat || chat->running()) return;
  while (!chat->entries.empty() &&
         (std::holds_alternative<ChatEntry::Error>(chat->entries.back().kind) ||
          std::holds_alternative<ChatEntry::Notice>(chat->entries.back().kind))) {
    chat->entries.pop_back();
    chat->changed_from(chat->entries.size());
  }
  if (chat->entries.empty() || chat->entries.back().is_user())
    chat->entries.push_back(std::move(reply));
  follow_bottom = true;
  start_run(chat->id, cx);
  cx.notify();
}

}  // namespace workspace::assistant
