/*
 * Drives a chat's agent loop on coroutines, keeping its lasting state in the panel, which is
 * changed through steps. Each turn reads the chat's facts, shortens the history if it has grown
 * too large, gathers the MCP tools, then builds and streams one request. The reply's tool calls
 * get their blocks first, then run batch by batch, and their results go into the history that the
 * next turn's request is built from. A step that reports the panel gone ends the run quietly at
 * most points.
 */
#include "ai/agent/run.h"

#include "ai/agent/history.h"
#include "ai/agent/request.h"
#include "ai/agent/tool_call.h"
#include "ai/agent/tool_records.h"
#include "ai/agent/tool_tasks.h"
#include "ai/client/stream.h"
#include "ai/mcp/config.h"
#include "ai/mcp/registry.h"
#include "ai/mcp/tools.h"
#include "text/unicode.h"

namespace ai::agent {
namespace {

using client::StreamDone;
using client::StreamEvent;

constexpr std::string_view kSummarySystem =
    "You summarize a coding agent's conversation so it can continue the work.";
constexpr std::string_view kSummaryInstruction =
    "The conversation above is about to be cut to save space. Write a summary that lets you "
    "carry on the work without it. Include:\n- What the user asked for, in their words where it "
    "matters, and every preference or correction they gave.\n- What has been done so far: files "
    "read and changed (with paths), commands run and their results, decisions made and why.\n- "
    "The current state: what's working, what's broken, open errors.\n- What's left to do, and "
    "the very next step.\nBe specific: keep paths, names, line numbers, error messages and "
    "values. Don't call any tools; reply with the summary only.";

// Stops the request's thread when the awaiting task ends, also when it is dropped.
class StopStream {
 public:
  // Copying is deleted below because a copy's destructor would set the shared flag and stop a
  // stream still being read.
  explicit StopStream(client::CancelFlag flag) : flag_(std::move(flag)) {}
  StopStream(const StopStream&) = delete;
  StopStream& operator=(const StopStream&) = delete;
  ~StopStream() {
    // Set on a normal finish too, when the reply has already been read. An empty flag is skipped.
    if (flag_) flag_->store(true);
  }

 private:
  client::CancelFlag flag_;
};

// Reads a stream event by event, dropping the pieces; the reply or an error sentence.
gui::Task<std::variant<StreamDone, std::string>> read_whole_reply(client::ChatStream& stream) {
  for (;;) {
    std::optional<StreamEvent> event = co_await stream.events.recv();
    // The events ended without a StreamDone or an Error, so what came before can't be taken as a
    // whole reply.
    if (!event) co_return std::string(kConnectionClosed);
    if (auto* d = std::get_if<StreamDone>(&event->kind)) co_return std::move(*d);
    if (auto* e = std::get_if<StreamEvent::Error>(&event->kind)) co_return e->message;
  }
}

// The model's reply to the run, applied to the chat batch by batch; none when the panel
// went away.
gui::Task<std::optional<StreamOutcome>> stream_reply(PanelLink& panel, ChatId chat,
                                                     client::ChatStream& stream) {
  for (;;) {
    std::optional<StreamEvent> first = co_await stream.events.recv();
    if (!first) co_return StreamOutcome(StreamEvent::Error{std::string(kConnectionClosed)});
    std::vector<StreamEvent> batch;
    batch.push_back(std::move(*first));
    // Only the first event is waited for; whatever else has already arrived is drained without
    // waiting, so a burst of small pieces costs one change of the panel instead of one each.
    while (std::optional<StreamEvent> more = stream.events.try_recv()) {
      batch.push_back(std::move(*more));
    }
    std::optional<StreamOutcome> outcome =
        panel.apply(step::ApplyStreamEvents{chat, std::move(batch)});
    if (!outcome) co_return std::nullopt;
    // An empty outcome (monostate) means the reply goes on. The caller therefore gets either a
    // StreamDone or an Error, which its std::get relies on.
    if (!std::holds_alternative<std::monostate>(*outcome)) co_return outcome;
  }
}

std::vector<Json> mcp_definitions(const std::vector<mcp::McpTool>& tools) {
  std::vector<Json> out;
  out.reserve(tools.size());
  for (const mcp::McpTool& t : tools) out.push_back(mcp::tool_definition(t));
  return out;
}

}  // namespace

bool needs_summary(const PanelFacts& facts, const AiConfig& run_settings) {
  if (!facts.chat_found) return false;
  double threshold = kDefaultSummaryThreshold;
  if (facts.models) {
    // With a context length of 200,000 the threshold becomes 160,000: 160,000 tokens don't call
    // for a summary, 160,001 do. A length of 0 counts as unknown and keeps the default.
    for (const client::ModelInfo& m : *facts.models) {
      if (m.id == run_settings.chat_model_id()) {
        if (m.context_length != 0) threshold = static_cast<double>(m.context_length) * 0.8;
        break;
      }
    }
  }
  return static_cast<double>(facts.context_tokens) > threshold;
}

size_t batch_end(std::span<const client::ToolCall> calls, size_t start) {
  if (start >= calls.size()) return calls.size();
  // For the calls read, read, write, read the batches are [0, 2), [2, 3) and [3, 4). A call that
  // changes something thus never overlaps another one, and the end is past `start` whenever a call
  // is left, so the caller's loop advances.
  if (!is_read_only(calls[start].name)) return start + 1;
  size_t end = start + 1;
  while (end < calls.size() && is_read_only(calls[end].name)) ++end;
  return end;
}

std::vector<gui::Task<std::string>> spawn_tool_batch(std::span<const client::ToolCall> calls,
                                                     const ToolContext& context) {
  std::vector<gui::Task<std::string>> tasks;
  tasks.reserve(calls.size());
  for (const client::ToolCall& call : calls) {
    // Its block waited its turn until now.
    update_tool_block(context, call.id, ToolState::running());
    tasks.push_back(run_tool_call(context, call));
    // Started here and not at the await, so the calls of a batch overlap instead of running one
    // after another.
    tasks.back().start();
  }
  return tasks;
}

gui::Task<> summarise(gui::App&, std::shared_ptr<PanelLink> panel, ChatId chat) {
  std::optional<PanelFacts> facts = panel->facts(chat);
  if (!facts || !facts->chat_found) co_return;
  std::optional<size_t> cut;
  std::string text;
  // The cut and the transcript are taken in the same look at the history, so they match. If there
  // is nothing to cut, no request is sent.
  panel->edit_history(chat, [&](std::vector<client::Message>& history) {
    cut = summary_cut(history);
    if (cut) text = transcript(history, *cut);
  });
  if (!cut) co_return;
  client::ChatRequest request;
  request.model = facts->settings.chat_model_id();
  request.messages.push_back(client::Message::system(std::string(kSummarySystem)));
  request.messages.push_back(client::Message::user(
      "<conversation>\n" + text + "\n</conversation>\n\n" + std::string(kSummaryInstruction)));
  client::ChatStream stream = client::stream_chat(facts->settings, std::move(request));
  // Declared after the stream, so it is destroyed first and the flag is set while the stream still
  // exists.
  StopStream stop(stream.cancel);
  auto reading = read_whole_reply(stream);
  std::variant<StreamDone, std::string> reply = co_await reading;
  auto* done = std::get_if<StreamDone>(&reply);
  // A failed request or a blank summary leaves the history as it was; the run then goes on with
  // it.
  if (!done) co_return;
  std::string_view summary = ::text::trim(done->content);
  if (summary.empty()) co_return;
  panel->apply(step::ApplySummary{chat, *cut, std::string(summary)});
}

gui::Task<> run_agent(gui::App& app, RunInputs in) {
  PanelLink& panel = *in.panel;
  // The MCP run number is drawn once, so all turns and tool calls of this run share it.
  ToolContext context{&app, in.chat, in.panel, in.workspace, in.root, mcp::next_run()};
  for (size_t turn = 0;; ++turn) {
    // Turns 0 to 99 may send a request. The results of turn 99's calls are still stored, but the
    // model isn't asked again.
    if (turn == kTurnLimit) {
      panel.apply(step::StopAtStepLimit{in.chat});
      co_return;
    }
    std::optional<PanelFacts> facts = panel.facts(in.chat);
    if (facts && needs_summary(*facts, in.settings)) {
      auto summary = summarise(app, in.panel, in.chat);
      co_await summary;
    }
    panel.apply(step::WaitForServers{in.chat, true});
    // The servers are asked for again on each turn, so the tool list is as fresh as the turn. The
    // waiting mark is set just before and cleared before the request is built.
    auto starting = mcp_start_task(app, in.root, mcp::config_path(), context.mcp_run);
    std::vector<Json> mcp_tools = mcp_definitions(co_await starting);
    panel.apply(step::WaitForServers{in.chat, false});
    std::optional<client::ChatRequest> request = build_request(panel, in.chat, in.root, mcp_tools);
    if (!request) co_return;
    client::ChatStream stream = client::stream_chat(in.settings, std::move(*request));
    StopStream stop(stream.cancel);
    // The chat gets the same flag that `stop` holds, before the first event is awaited, so the
    // stream can be cancelled from there while it runs.
    if (!panel.apply(step::SetCancelFlag{in.chat, stream.cancel})) co_return;
    auto streaming = stream_reply(panel, in.chat, stream);
    std::optional<StreamOutcome> outcome = co_await streaming;
    if (!outcome) co_return;
    if (auto* error = std::get_if<StreamEvent::Error>(&*outcome)) {
      panel.apply(step::FailPendingTools{in.chat, error->message});
      co_return;
    }
    StreamDone& done = std::get<StreamDone>(*outcome);
    // Copied because the next step moves the whole reply away. That step must come before the
    // calls run, as they update the blocks it adds.
    std::vector<client::ToolCall> calls = done.tool_calls;
    if (!panel.apply(step::AddToolBlocks{in.chat, std::move(done)})) co_return;
    if (calls.empty()) {
      panel.apply(step::FinishReply{in.chat});
      co_return;
    }
    for (size_t start = 0; start < calls.size();) {
      size_t end = batch_end(calls, start);
      std::vector<gui::Task<std::string>> tasks =
          spawn_tool_batch(std::span(calls).subspan(start, end - start), context);
      for (size_t k = 0; k < tasks.size(); ++k) {
        // Results are awaited in call order, whichever call finishes first: with `start` 2 and `k`
        // 1 the result belongs to calls[3]. Returning early drops the tasks left, which cancels
        // them.
        std::string result = co_await tasks[k];
        if (!panel.apply(step::PushToolResult{in.chat, calls[start + k].id, std::move(result)})) {
          co_return;
        }
      }
      start = end;
    }
    // Images wait until the results of all batches are stored, so they never come between two
    // results of one reply.
    if (!panel.apply(step::AttachToolImages{in.chat})) co_return;
  }
}

}  // namespace ai::agent
