// The steps that an agent run and its tool calls hand to the panel, each applied whole
// inside one update on the UI thread, and the link over which a run reaches the panel (a
// weak handle: every call fails alike once the panel is gone).
#include <algorithm>

#include "ai/client/models.h"
#include "ai/config.h"
#include "core/overloaded.h"
#include "text/unicode.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

namespace {

// The panel as a run sees it.
class PanelBridge : public ai::agent::PanelLink {
 public:
  // The panel is held weakly, but `app` by reference, so it must outlive the bridge.
  PanelBridge(gui::WeakEntity<AssistantPanel> panel, gui::App& app)
      : panel_(std::move(panel)), app_(app) {}

  // An empty result means the panel is gone, and the step was then not applied.
  std::optional<ai::agent::StreamOutcome> apply(ai::agent::Step step) override {
    return panel_.update(app_, [&](AssistantPanel& p, AssistantPanel::Cx& cx) {
      return p.apply(std::move(step), cx);
    });
  }

  std::optional<ai::agent::PanelFacts> facts(ai::agent::ChatId chat) override {
    return panel_.update(
        app_, [&](AssistantPanel& p, AssistantPanel::Cx& cx) { return p.facts(chat, cx); });
  }

  // Three answers: none when the panel is gone, false when the chat is, true once `edit` has run.
  // It neither saves nor redraws. `edit` sees only the messages in memory, which during a run are
  // all of them, since `start_run` reads stored ones back first.
  std::optional<bool> edit_history(
      ai::agent::ChatId chat, const std::function<void(std::vector<Message>&)>& edit) override {
    return panel_.update(app_, [&](AssistantPanel& p, AssistantPanel::Cx&) {
      Chat* c = p.find_chat(chat);
      if (!c) return false;
      edit(c->history);
      return true;
    });
  }

 private:
  gui::WeakEntity<AssistantPanel> panel_;
  gui::App& app_;
};

}  // namespace

// Called by `send`, and again by `read_history_first` once the history is back. It takes an id
// because the chat may be deleted in between.
void AssistantPanel::start_run(ChatId id, Cx& cx) {
  ai::AiConfig settings = ai::AiConfig::current(cx.app());
  Chat* chat = find_chat(id);
  if (!chat) return;
  // A run sends the whole history: a large chat's is read back from its file first.
  if (read_history_first(
          *chat, [id](AssistantPanel& p, Cx& cx) { p.start_run(id, cx); }, cx))
    return;
  // The run gets its own copy of the settings and reaches the panel only through the bridge.
  ai::agent::RunInputs inputs{id, std::make_shared<PanelBridge>(cx.weak_self(), cx.app()),
                              workspace_link, chat->root, std::move(settings)};
  gui::Task<> task = run_starter ? run_starter(std::move(inputs), cx.app()) : gui::Task<>();
  // It begins once this update is over, so its first step finds the chat as left here.
  task.start();
  // Looked up again, as the pointer from before the starter ran may no longer hold.
  chat = find_chat(id);
  if (!chat) return;
  // The former run and its cancel flag go before the new task takes their place. The count of
  // waits starts at 0 too, or one left by a run that ended while waiting would never come down.
  chat->run.reset();
  chat->cancel_flag.reset();
  chat->waiting_for_servers = 0;
  // Remembers whether the plan was already finished before this run; a `SetPlan` step clears the
  // mark.
  chat->plan_done_before_run = chat->plan_finished();
  chat->run = std::move(task);
}

// Only `ApplyStreamEvents` fills the outcome; the other steps return a default one. Steps that
// name a chat look it up by id, since it may have been deleted while the run went on.
ai::agent::StreamOutcome AssistantPanel::apply(ai::agent::Step step, Cx& cx) {
  namespace s = ai::agent::step;
  ai::agent::StreamOutcome outcome;
  std::visit(
      core::Overloaded{
          [&](s::ApplySummary& v) { apply_summary(v.chat, v.cut, v.summary, cx); },
          [&](s::WaitForServers& v) {
            if (Chat* chat = find_chat(v.chat)) {
              // A count, not a flag: with two waits open, the end of one leaves 1 and the chat
              // still waits. It doesn't go below 0 if an end arrives after `start_run` reset it.
              if (v.waiting) {
                ++chat->waiting_for_servers;
              } else if (chat->waiting_for_servers > 0) {
                --chat->waiting_for_servers;
              }
              cx.notify();
            }
          },
          [&](s::SetCancelFlag& v) {
            Chat* chat = find_chat(v.chat);
            // A flag that arrives after the run stopped is dropped. Otherwise the time without an
            // answer starts here and ends with the first stream events.
            if (chat && chat->running()) {
              chat->cancel_flag = std::move(v.flag);
              chat->request_unanswered_since = cx.now();
            }
          },
          [&](s::ApplyStreamEvents& v) {
            if (Chat* chat = find_chat(v.chat)) chat->request_unanswered_since.reset();
            outcome = apply_stream_event(v.chat, std::move(v.events), cx);
          },
          [&](s::FailPendingTools& v) { fail_pending_tools(v.chat, std::move(v.error), cx); },
          [&](s::AddToolBlocks& v) { add_tool_blocks(v.chat, v.done, cx); },
          [&](s::FinishReply& v) { finish_reply(v.chat, cx); },
          [&](s::PushToolResult& v) {
            push_tool_result(v.chat, std::move(v.call_id), std::move(v.text), cx);
          },
          [&](s::AttachToolImages& v) { attach_tool_images(v.chat, cx); },
          [&](s::StopAtStepLimit& v) {
            // Ends the reply the way a failure does, with this text as the error.
            fail_pending_tools(
                v.chat, "I stopped after many steps without finishing. Send a message to continue.",
                cx);
          },
          [&](s::SetToolState& v) {
            set_tool_state(v.chat, v.call_id, std::move(v.state), std::move(v.detail), cx);
          },
          [&](s::AwaitApproval& v) {
            await_approval(v.chat, std::move(v.call_id), std::move(v.reply), std::move(v.summary),
                           std::move(v.note), cx);
          },
          [&](s::SetSubtaskProgress& v) {
            // The call stays in the running state; each progress text replaces the one before.
            set_tool_state(v.chat, v.call_id, ToolState::running(),
                           ToolDetail{ToolDetail::Text{std::move(v.progress)}}, cx);
          },
          [&](s::AddUsage& v) {
            if (Chat* chat = find_chat(v.chat)) {
              // Adds up over the requests since the last sent message.
              chat->usage.prompt_tokens += v.usage.prompt_tokens;
              chat->usage.completion_tokens += v.usage.completion_tokens;
              // The cost stays unset until a request reports one, so unknown differs from free:
              // unset plus 0.02 gives 0.02, and 0.01 more gives 0.03.
              if (v.usage.cost) chat->usage.cost = chat->usage.cost.value_or(0) + *v.usage.cost;
            }
          },
          [&](s::AddCost& v) {
            if (Chat* chat = find_chat(v.chat))
              chat->usage.cost = chat->usage.cost.value_or(0) + v.cost;
          },
          [&](s::AddToolImage& v) {
            if (Chat* chat = find_chat(v.chat)) {
              // Kept aside until `attach_tool_images`, so that no image message lands between the
              // tool results of a turn.
              chat->pending_images.emplace_back(std::move(v.name), std::move(v.data_url));
            }
          },
          [&](s::RecordFileChange& v) {
            if (Chat* chat = find_chat(v.chat)) {
              // One change per call id: a later one with the same id replaces it.
              chat->file_changes.insert_or_assign(std::move(v.call_id), std::move(v.change));
            }
            // Sent even when the chat is gone, since listeners care about the files and not the
            // chat.
            cx.emit(AssistantEvent{AssistantEvent::FilesChanged{}});
          },
          [&](s::TrashPath& v) { cx.emit(AssistantEvent{AssistantEvent::TrashPath{v.path}}); },
          [&](s::RecordFileRemoval& v) {
            if (Chat* chat = find_chat(v.chat)) {
              // Only records the removal; the request to trash a path is the separate `TrashPath`
              // step.
              chat->file_changes.insert_or_assign(std::move(v.call_id), std::move(v.change));
            }
          },
          [&](s::SetPlan& v) {
            if (Chat* chat = find_chat(v.chat)) {
              // The new list replaces the old one whole, and from here the plan counts as this
              // run's.
              chat->todos = std::move(v.todos);
              chat->plan_done_before_run = false;
            }
          },
      },
      step);
  return outcome;
}

// Replaces the first `cut` messages with one user message holding the summary. With 10 messages
// and a cut of 6, the history becomes the summary and the last 4, so 5 in all.
void AssistantPanel::apply_summary(ChatId id, size_t cut, std::string_view summary, Cx& cx) {
  Chat* chat = find_chat(id);
  // A summary that comes after the run stopped, or whose cut no longer fits the history, is
  // ignored.
  if (!chat || !chat->running() || chat->history.size() < cut) return;
  std::string text = std::string(kSummaryOpen) + "\n" + std::string(text::trim(summary)) + "\n" +
                     std::string(kSummaryClose);
  chat->history.erase(chat->history.begin(), chat->history.begin() + static_cast<ptrdiff_t>(cut));
  chat->history.insert(chat->history.begin(), Message::user(std::move(text)));
  // The messages behind the cut moved; the summarised ones now live in the summary.
  for (ChatEntry& entry : chat->entries) {
    std::optional<size_t>* index = entry.history_index();
    if (!index || !*index) continue;
    // With a cut of 6, index 8 becomes 3 and index 6 becomes 1, right after the summary at 0.
    // Index 2 was summarised away and is cleared.
    if (**index >= cut) {
      **index = **index - cut + 1;
    } else {
      index->reset();
    }
  }
  // The old figure measured the longer history and no longer applies.
  chat->context_tokens = 0;
  ChatEntry notice{ChatEntry::Notice{"Summarized the earlier conversation to make room"}};
  // The last entry is the reply being written and must stay last, so the notice goes just before
  // it: at index 7 of 8.
  auto at = chat->entries.empty() ? chat->entries.begin() : chat->entries.end() - 1;
  // Must come before the insert, which may invalidate `at`. Everything from this index on changes
  // its place.
  chat->changed_from(static_cast<size_t>(at - chat->entries.begin()));
  chat->entries.insert(at, std::move(notice));
  save_chat(id, cx);
  cx.notify();
}

void AssistantPanel::push_tool_result(ChatId id, std::string call_id, std::string text, Cx& cx) {
  if (Chat* chat = find_chat(id)) {
    // Not saved here: `attach_tool_images` saves once the turn's results are in.
    chat->history.push_back({Message::Tool{std::move(call_id), std::move(text)}});
  }
  cx.notify();
}

// Closes a turn of tool calls and must come after its last `push_tool_result`. The images
// collected meanwhile become one user message behind the results.
void AssistantPanel::attach_tool_images(ChatId id, Cx& cx) {
  if (Chat* chat = find_chat(id)) {
    if (!chat->pending_images.empty()) {
      Message::UserImages m;
      std::string names;
      for (auto& [name, url] : chat->pending_images) {
        if (!names.empty()) names += ", ";
        names += name;
        // The data is moved out, so the pending list must be cleared below. Names are joined in
        // order, as "a.png, b.png".
        m.images.push_back(std::move(url));
      }
      m.text = std::string(kToolImagesNoteStart) + names + ".)";
      chat->pending_images.clear();
      chat->history.push_back({std::move(m)});
    }
    // Every result of the turn is in: a note that waited may follow them now.
    flush_pending_notes(*chat);
  }
  // Runs without images too, as the turn's results still need saving.
  save_chat(id, cx);
  cx.notify();
}

void AssistantPanel::await_approval(ChatId id, std::string call_id, gui::ReplySender<bool> reply,
                                    std::string summary, std::string note, Cx& cx) {
  Chat* chat = find_chat(id);
  // A chat has one pending approval at a time: a new one replaces the former and drops its reply.
  // The id is copied, as it is needed again below.
  if (chat) chat->pending_approval = PendingApproval{call_id, std::move(reply)};
  // What was kept for the cards no longer waiting goes.
  auto done = [&](const auto& kept) {
    // True when no chat, not just this one, waits on that id. It runs after the new approval is
    // set, so a text already kept for this call survives.
    return std::none_of(chats.begin(), chats.end(), [&](const Chat& c) {
      return c.pending_approval && c.pending_approval->call_id == kept.first;
    });
  };
  std::erase_if(approval_texts, done);
  std::erase_if(approval_notes, done);
  // A model may give a later call the id of an earlier one: its note is its own.
  approval_notes.erase(call_id);
  // An empty note stores nothing, and with the erase above the card then shows none.
  if (chat && !note.empty()) approval_notes[call_id] = std::move(note);
  set_tool_state(id, call_id, ToolState::awaiting_approval(),
                 ToolDetail{ToolDetail::Asked{std::move(summary)}}, cx);
  // Without the chat `reply` is dropped here, which the waiting call reads as a refusal.
}

// A snapshot for the run, taken anew at each call, so settings changed in the middle of a run show
// up the next time it asks.
ai::agent::PanelFacts AssistantPanel::facts(ChatId id, Cx& cx) {
  ai::agent::PanelFacts out;
  if (const Chat* chat = find_chat(id)) {
    out.chat_found = true;
    out.chat_running = chat->running();
    out.context_tokens = chat->context_tokens;
  }
  if (project) out.project_name = project->second;
  out.memory_dir = memory_dir;
  // While the list is not loaded, the run gets no models from here.
  if (const auto* loaded = std::get_if<ModelList::Loaded>(&models.state))
    out.models = loaded->models;
  out.settings = ai::AiConfig::current(cx.app());
  return out;
}

}  // namespace workspace::assistant
