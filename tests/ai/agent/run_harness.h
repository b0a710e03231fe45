// What the agent-run tests share: a model server on 127.0.0.1 that answers each request
// with the next scripted reply and keeps the request bodies, a panel that keeps one
// chat the way the assistant panel does, a workspace over the disk, and a driver that
// runs the UI queue until a condition holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/agent/steps.h"
#include "ai/agent/workspace_link.h"
#include "ai/fake_service.h"
#include "ai/json.h"
#include "gui/app.h"
#include "platform/fs.h"
#include "platform/text_file.h"

namespace agent_test {

using ai::Json;
namespace step = ai::agent::step;

// ---- the scripted replies ----
inline std::string sse(const Json& chunk) {
  // The blank line ends an event of the stream; without it the client would go on collecting data
  // for the same one.
  return "data: " + ai::to_compact(chunk) + "\n\n";
}
inline std::string text_chunk(const std::string& text) {
  return sse({{"choices", Json::array({{{"delta", {{"content", text}}}}})}});
}
inline std::string call_chunk(int index, const std::string& id, const std::string& name,
                              const Json& arguments) {
  // The arguments travel as a string that holds JSON, not as a nested object, and the index tells
  // the calls of one reply apart.
  Json call = {{"index", index},
               {"id", id},
               {"function", {{"name", name}, {"arguments", ai::to_compact(arguments)}}}};
  return sse({{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}});
}
inline std::string finish_chunk(const std::string& reason, uint64_t prompt = 10,
                                uint64_t completion = 5) {
  // The usage rides on the same chunk as the finish reason. With the defaults a reply counts 10 +
  // 5 = 15 tokens, which the panel below then keeps as the context size.
  return sse({{"choices", Json::array({{{"finish_reason", reason}, {"delta", Json::object()}}})},
              {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}});
}
inline std::vector<ai::testing::Step> text_reply(const std::string& text) {
  return {ai::testing::write(text_chunk(text)), ai::testing::write(finish_chunk("stop")),
          ai::testing::write("data: [DONE]\n\n")};
}
// One reply calling the tools (id, name, arguments) in order.
inline std::vector<ai::testing::Step> calls_reply(
    const std::vector<std::tuple<std::string, std::string, Json>>& calls) {
  std::vector<ai::testing::Step> steps;
  int i = 0;
  for (const auto& [id, name, args] : calls) {
    // Each call is sent whole in one chunk, with indices from 0 in the order given.
    steps.push_back(ai::testing::write(call_chunk(i++, id, name, args)));
  }
  steps.push_back(ai::testing::write(finish_chunk("tool_calls")));
  steps.push_back(ai::testing::write("data: [DONE]\n\n"));
  return steps;
}

// Answers the Nth request with the Nth reply (the last one again once they run out).
class ScriptedModel {
 public:
  ScriptedModel() {
    service_.server().Post(
        "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
          // Recorded before a reply is chosen, so the body can already be read while that reply
          // waits at a hold step.
          service_.record(req);
          std::vector<ai::testing::Step> steps;
          {
            // Held only while the reply is picked. Streaming happens outside this block, because a
            // hold step takes the same mutex.
            std::lock_guard lock(mutex_);
            if (!replies_.empty()) {
              // Copied, not moved, since the last reply stays in the queue: with replies A and B,
              // three requests get A, B and B. With none scripted the steps stay empty and the
              // stream ends without data.
              steps = replies_.front();
              if (replies_.size() > 1) replies_.pop_front();
            }
          }
          res.set_chunked_content_provider("text/event-stream",
                                           [this, steps](size_t, httplib::DataSink& sink) {
                                             // The steps are captured by value because this
                                             // provider runs after the handler has returned and
                                             // its locals are gone.
                                             for (const ai::testing::Step& s : steps) {
                                               // Returning false breaks the response off without
                                               // its proper end, so the client sees a lost
                                               // connection.
                                               if (s.kind == ai::testing::Step::Kind::Close)
                                                 return false;
                                               if (s.kind == ai::testing::Step::Kind::Hold) hold();
                                               if (s.kind == ai::testing::Step::Kind::Write &&
                                                   !sink.write(s.data.data(), s.data.size())) {
                                                 return false;
                                               }
                                             }
                                             // Marks the proper end of the chunked response.
                                             sink.done();
                                             return true;
                                           });
        });
  }
  // Runs before the members are destroyed, so a handler still held wakes up; otherwise stopping
  // the service would wait for it forever.
  ~ScriptedModel() { release(); }
  // Lets every reply held at a hold step go on, and later ones pass it at once.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Whether a reply waits at a hold step.
  bool holding() {
    std::lock_guard lock(mutex_);
    return holding_ > 0;
  }
  void then(std::vector<ai::testing::Step> reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }
  ai::AiConfig config() const {
    ai::AiConfig c = service_.local_config();
    c.local_model = "local-model";
    return c;
  }
  // The request bodies received so far, parsed.
  std::vector<Json> bodies() {
    std::vector<Json> out;
    for (const auto& seen : service_.requests()) out.push_back(Json::parse(seen.body));
    return out;
  }
  size_t request_count() { return service_.requests().size(); }

 private:
  void hold() {
    std::unique_lock lock(mutex_);
    ++holding_;
    // Waiting gives up the mutex, so holding() and release() can get in meanwhile. The count is
    // raised before the wait and lowered after it, both under the lock.
    changed_.wait(lock, [&] { return released_; });
    --holding_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int holding_ = 0;
  std::deque<std::vector<ai::testing::Step>> replies_;
  // Last, so that it stops (and its handlers end) before what they use goes.
  ai::testing::FakeService service_;
};

// The messages of a request body other than the system prompt, as (role, text) pairs;
// a tool message's text is "{call id}: {content}".
inline std::vector<std::pair<std::string, std::string>> conversation(const Json& body) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Json& m : body["messages"]) {
    std::string role = m["role"];
    if (role == "system") continue;
    // Content that is null or a list of parts, as with images, gives an empty text instead of a
    // type error.
    std::string text =
        m.contains("content") && m["content"].is_string() ? m["content"].get<std::string>() : "";
    if (role == "tool") text = m["tool_call_id"].get<std::string>() + ": " + text;
    // The names of the called tools follow the text in brackets, so a reply "ok" that calls search
    // reads "ok[search]".
    if (role == "assistant" && m.contains("tool_calls")) {
      for (const Json& c : m["tool_calls"])
        text += "[" + c["function"]["name"].get<std::string>() + "]";
    }
    out.emplace_back(role, text);
  }
  return out;
}

// ---- the panel ----
struct Block {
  ai::agent::ToolState state;
  std::optional<ai::agent::ToolDetail> detail;
};

// What a test can look at after a run. The steps fill it through FakePanel, and it starts out
// running, as if the user had just sent a message.
struct FakeChat {
  std::vector<ai::client::Message> history;
  bool running = true;
  // The size after the latest reply, replaced each time, whereas `usage` adds up over the whole
  // chat.
  uint64_t context_tokens = 0;
  ai::client::Usage usage;
  std::vector<std::string> notices;
  std::optional<std::string> error;
  bool finished = false;
  size_t text_deltas = 0;
  std::map<std::string, Block> blocks;
  // The notes of the cards that asked, by call id.
  std::map<std::string, std::string> notes;
  // One card at a time: a later request replaces the one before it.
  std::optional<ai::agent::PendingApproval> approval;
  std::map<std::string, ai::agent::FileChange> file_changes;
  // Name and data URL of images loaded by tools, kept until AttachToolImages turns them into one
  // message.
  std::vector<std::pair<std::string, gui::SharedString>> pending_images;
  std::vector<ai::agent::Todo> todos;
  ai::client::CancelFlag cancel;
};

// Keeps chat 1 the way the assistant panel keeps a chat; reads the settings it is given.
class FakePanel : public ai::agent::PanelLink {
 public:
  explicit FakePanel(ai::AiConfig settings) : settings(std::move(settings)) {}

  std::optional<ai::agent::StreamOutcome> apply(ai::agent::Step s) override {
    // A panel that is gone answers nothing, which differs from one that is there but has no such
    // chat.
    if (gone) return std::nullopt;
    ai::agent::StreamOutcome outcome;
    // Picks the `on` overload for the kind of step, so a new kind needs its own overload for this
    // to compile. Only stream events, when they end in a result or an error, fill in the outcome.
    std::visit([&](auto& v) { on(v, outcome); }, s);
    // Counts each step that reached the panel, even if its handler then ignored it.
    ++steps;
    return outcome;
  }
  std::optional<ai::agent::PanelFacts> facts(ai::agent::ChatId id) override {
    if (gone) return std::nullopt;
    ai::agent::PanelFacts f;
    // Only chat 1 exists. Closing it makes it not found, and so also not running, while the panel
    // still answers.
    f.chat_found = id == 1 && chat_open;
    f.chat_running = f.chat_found && chat.running;
    f.context_tokens = chat.context_tokens;
    f.project_name = project_name;
    f.memory_dir = memory_dir;
    f.models = models;
    f.settings = settings;
    return f;
  }
  std::optional<bool> edit_history(
      ai::agent::ChatId id,
      const std::function<void(std::vector<ai::client::Message>&)>& edit) override {
    if (gone) return std::nullopt;
    // False says that the chat is missing, while no value says that the panel itself is gone.
    if (id != 1 || !chat_open) return false;
    edit(chat.history);
    return true;
  }

  // The Run or Skip button of the card of `call_id`.
  bool answer(const std::string& call_id, bool run) {
    // A wrong call id leaves the card waiting; it is cleared only once the answer was accepted.
    if (!chat.approval || !chat.approval->answer(call_id, run)) return false;
    chat.approval.reset();
    return true;
  }
  // Gives unanswered calls a result, as stopping does.
  void close_unanswered(const std::string& text) {
    std::vector<std::string> open;
    for (const auto& m : chat.history) {
      if (auto* a = std::get_if<ai::client::Message::Assistant>(&m.kind)) {
        // Collects the ids of all calls and strikes out those that have a result, so what remains
        // is unanswered, in call order.
        for (const auto& c : a->tool_calls) open.push_back(c.id);
      }
      if (auto* t = std::get_if<ai::client::Message::Tool>(&m.kind)) {
        std::erase(open, t->call_id);
      }
    }
    // Appended in a second loop, because growing the history while walking it would invalidate the
    // iterators. The model's API expects a result for each call before the chat goes on.
    for (const auto& id : open) chat.history.push_back({ai::client::Message::Tool{id, text}});
  }

  ai::AiConfig settings;
  FakeChat chat;
  bool chat_open = true;
  // Set by a test to act as a closed panel: the link's methods then return no value.
  bool gone = false;
  std::optional<std::string> project_name;
  std::optional<std::filesystem::path> memory_dir;
  std::optional<std::vector<ai::client::ModelInfo>> models;
  std::vector<std::filesystem::path> trashed;
  size_t steps = 0;

 private:
  void on(step::ApplySummary& s, ai::agent::StreamOutcome&) {
    // A summary that arrives after the chat stopped, or whose cut exceeds the history, is dropped.
    if (!chat.running || chat.history.size() < s.cut) return;
    // The first `cut` messages give way to one user message: ten messages with a cut of 3 become
    // eight.
    chat.history.erase(chat.history.begin(), chat.history.begin() + static_cast<long>(s.cut));
    chat.history.insert(
        chat.history.begin(),
        ai::client::Message::user("<summary_of_earlier_conversation>\n" + s.summary +
                                  "\n</summary_of_earlier_conversation>"));
    // The old count described the longer history. Zero keeps it from asking for another summary
    // until the next reply reports its usage.
    chat.context_tokens = 0;
    chat.notices.push_back("Summarized the earlier conversation to make room");
  }
  void on(step::SetCancelFlag& s, ai::agent::StreamOutcome&) {
    if (chat.running) chat.cancel = s.flag;
  }
  void on(step::ApplyStreamEvents& s, ai::agent::StreamOutcome& outcome) {
    for (auto& e : s.events) {
      // Text is only counted here; the whole reply reaches the history through AddToolBlocks.
      if (std::holds_alternative<ai::client::StreamEvent::Text>(e.kind)) ++chat.text_deltas;
      // A later result or error overwrites an earlier one, so the last in the batch decides the
      // outcome.
      if (auto* d = std::get_if<ai::client::StreamDone>(&e.kind)) outcome = *d;
      if (auto* r = std::get_if<ai::client::StreamEvent::Error>(&e.kind)) outcome = *r;
    }
  }
  void on(step::FailPendingTools& s, ai::agent::StreamOutcome&) {
    chat.error = s.error;
    // Gives the open calls a result, so that the history stays valid for the next request.
    close_unanswered("The request failed before this ran.");
    chat.running = false;
  }
  void on(step::AddToolBlocks& s, ai::agent::StreamOutcome&) {
    if (s.done.usage) {
      // The context size is replaced by this reply's prompt and completion, while the usage below
      // grows by them. A reply without usage leaves both as they were.
      chat.context_tokens = s.done.usage->prompt_tokens + s.done.usage->completion_tokens;
      chat.usage.prompt_tokens += s.done.usage->prompt_tokens;
      chat.usage.completion_tokens += s.done.usage->completion_tokens;
    }
    // The blocks must exist before a tool starts, since SetToolState ignores an id it doesn't
    // know.
    for (const auto& c : s.done.tool_calls) chat.blocks[c.id] = Block{};
    chat.history.push_back({ai::client::Message::Assistant{s.done.content, s.done.tool_calls,
                                                           s.done.reasoning_details}});
  }
  void on(step::FinishReply&, ai::agent::StreamOutcome&) {
    chat.finished = true;
    chat.running = false;
  }
  void on(step::PushToolResult& s, ai::agent::StreamOutcome&) {
    chat.history.push_back({ai::client::Message::Tool{s.call_id, s.text}});
  }
  void on(step::AttachToolImages&, ai::agent::StreamOutcome&) {
    // Without loaded images no message is added, so user turns don't pile up.
    if (chat.pending_images.empty()) return;
    std::string names;
    std::vector<gui::SharedString> images;
    for (auto& [name, url] : chat.pending_images) {
      names += (names.empty() ? "" : ", ") + name;
      images.push_back(url);
    }
    // Emptied so that the next round doesn't attach the same images again.
    chat.pending_images.clear();
    chat.history.push_back({ai::client::Message::UserImages{
        "(The images read_file loaded: " + names + ".)", std::move(images)}});
  }
  void on(step::StopAtStepLimit&, ai::agent::StreamOutcome& o) {
    // Goes the same way as a failed request: the text becomes the chat's error, open calls get a
    // result and the chat stops.
    step::FailPendingTools f{
        1, "I stopped after many steps without finishing. Send a message to continue."};
    on(f, o);
  }
  void on(step::SetToolState& s, ai::agent::StreamOutcome&) {
    auto it = chat.blocks.find(s.call_id);
    if (it == chat.blocks.end()) return;
    it->second.state = s.state;
    // A step without a detail changes the state alone and keeps the detail shown before.
    if (s.detail) it->second.detail = s.detail;
  }
  void on(step::AwaitApproval& s, ai::agent::StreamOutcome&) {
    if (!chat_open) return;
    // The reply is moved into the approval, which then owns it until answer() passes the decision
    // on.
    chat.approval = ai::agent::PendingApproval{s.call_id, std::move(s.reply)};
    chat.notes[s.call_id] = s.note;
    // Approval is stored even for a call without a block; only the card's state and summary need
    // one.
    if (auto it = chat.blocks.find(s.call_id); it != chat.blocks.end()) {
      it->second.state = ai::agent::ToolState::awaiting_approval();
      it->second.detail = ai::agent::ToolDetail{ai::agent::ToolDetail::Asked{s.summary}};
    }
  }
  void on(step::SetSubtaskProgress& s, ai::agent::StreamOutcome& o) {
    // Progress is shown as the detail of a running tool, so it follows the same lookup and an
    // unknown call is ignored.
    step::SetToolState t{s.chat, s.call_id, ai::agent::ToolState::running(),
                         ai::agent::ToolDetail{ai::agent::ToolDetail::Text{s.progress}}};
    on(t, o);
  }
  void on(step::AddUsage& s, ai::agent::StreamOutcome&) {
    chat.usage.prompt_tokens += s.usage.prompt_tokens;
    chat.usage.completion_tokens += s.usage.completion_tokens;
  }
  void on(step::AddCost& s, ai::agent::StreamOutcome&) {
    // The cost has no value until the first one arrives, which keeps unknown apart from zero.
    chat.usage.cost = chat.usage.cost.value_or(0) + s.cost;
  }
  void on(step::AddToolImage& s, ai::agent::StreamOutcome&) {
    chat.pending_images.emplace_back(s.name, s.data_url);
  }
  void on(step::RecordFileChange& s, ai::agent::StreamOutcome&) {
    chat.file_changes[s.call_id] = s.change;
  }
  void on(step::TrashPath& s, ai::agent::StreamOutcome&) {
    trashed.push_back(s.path);
    // Really deletes the path, so tests see it gone from disk. This form throws on a system error,
    // for example for a folder that isn't empty.
    std::filesystem::remove(s.path);
  }
  void on(step::RecordFileRemoval& s, ai::agent::StreamOutcome&) {
    chat.file_changes[s.call_id] = s.change;
  }
  void on(step::SetPlan& s, ai::agent::StreamOutcome&) { chat.todos = s.todos; }
  void on(step::WaitForServers&, ai::agent::StreamOutcome&) {}
};

// A workspace with no open editors: writes go to disk.
class DiskWorkspace : public ai::agent::WorkspaceLink {
 public:
  std::optional<std::optional<std::string>> editor_text(
      const std::filesystem::path& path) override {
    auto it = editors.find(path);
    // The outer optional is filled and the inner one empty: the workspace answered, but no editor
    // holds this path. Returning an empty outer one would mean that no workspace answered.
    if (it == editors.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::optional<Result<std::optional<std::string>>> write_for_agent(
      const std::filesystem::path& path, const std::string& text) override {
    std::optional<std::string> previous;
    // Read before the write, which would destroy it. A new or unreadable file gives no previous
    // text.
    if (auto r = platform::read_text_file(path); r.ok()) previous = *r;
    // Lets the agent write into folders that don't exist yet.
    std::filesystem::create_directories(path.parent_path());
    if (auto w = platform::write_file_atomic(path, text); !w.ok()) {
      return Result<std::optional<std::string>>(w.error());
    }
    return Result<std::optional<std::string>>(previous);
  }
  std::optional<Result<void>> move_for_agent(const std::filesystem::path& from,
                                             const std::filesystem::path& to) override {
    std::error_code ec;
    // The form with an error code reports a failure as a result instead of throwing. The target's
    // folder must already exist.
    std::filesystem::rename(from, to, ec);
    if (ec) return Result<void>(err(ec.message()));
    return Result<void>();
  }
  std::optional<std::string> diagnostics_for_agent(
      const std::filesystem::path&, const std::optional<std::filesystem::path>&) override {
    return "No problems reported.";
  }
  bool reload_editors_from_disk() override {
    ++reloads;
    return true;
  }
  std::optional<std::optional<std::string>> terminal_text(const std::filesystem::path&,
                                                          size_t lines) override {
    // Only noted for the test; the terminal's text comes back whole, whatever number was asked.
    terminal_lines_asked = lines;
    return terminal;
  }
  std::optional<Result<void>> terminal_run(const std::filesystem::path&, const std::string& command,
                                           bool) override {
    // Recorded before the check, so a command counts as typed even when there is no terminal and
    // the call fails.
    typed.push_back(command);
    if (!terminal) return Result<void>(err("This project's terminal isn't available."));
    return Result<void>();
  }
  // The polls answer from `polls` in turn, then "not finished".
  std::optional<TerminalPoll> terminal_poll(const std::filesystem::path&, bool with_text) override {
    ++poll_count;
    // Counted apart, so a test can tell how many of the polls also asked for the text.
    if (with_text) ++text_polls;
    if (polls.empty()) return TerminalPoll{"", false};
    TerminalPoll p = polls.front();
    polls.pop_front();
    return p;
  }
  std::string terminal_take_output(const std::filesystem::path&) override { return output; }

  // Text of open editors by path, empty at first. Tests fill it; writing for the agent goes to
  // disk and leaves it unchanged.
  std::map<std::filesystem::path, std::string> editors;
  int reloads = 0;
  std::optional<std::string> terminal;
  size_t terminal_lines_asked = 0;
  std::vector<std::string> typed;
  std::deque<TerminalPoll> polls;
  int poll_count = 0;
  int text_polls = 0;
  std::string output;
};

// Runs the UI queue, waiting on real events (stream threads, background jobs), until
// `done` holds or 20 s pass.
inline bool drive(gui::App& app, const std::function<bool()>& done) {
  // The steady clock keeps a change of the system time from shortening or stretching the limit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    app.foreground().run_ready();
    // Checked again right after the queue ran, so a condition that just came true doesn't cost
    // another wait.
    if (done()) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Waits 20 ms at most, because a condition may also change without queuing work, such as a
    // reply reaching a hold step on a server thread.
    app.foreground().wait_for_work(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace agent_test
