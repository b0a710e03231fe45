/*
 * Carries one tool call from its argument text to the text handed back as its result.
 * run_tool_call parses the arguments, then looks for a tool record with a runner, then tries the
 * MCP path, and otherwise reports an unknown name. Outcomes go through fail and done, which set
 * the call's block and build the result together. Approval runs through approval_result on top of
 * ask_approval, where calls sharing one CardTurns queue so that one card shows at a time.
 */
#include "ai/agent/tool_call.h"

#include "ai/agent/labels.h"
#include "ai/agent/tool_records.h"
#include "ai/agent/tool_runners.h"
#include "ai/agent/tool_tasks.h"
#include "ai/mcp/config.h"
#include "ai/tools/output.h"
#include "text/unicode.h"

namespace ai::agent {
namespace {

using client::ToolCall;

// A tool of an MCP server, named "mcp__{server}__{tool}".
gui::Task<std::string> mcp_tool(ToolContext c, std::string id, std::string name, Json args) {
  // Paired with the same step carrying false after the await; an early return put between the two
  // would leave the chat marked as waiting.
  if (c.panel) c.panel->apply(step::WaitForServers{c.chat, true});
  auto start = mcp_start_task(*c.app, c.root, mcp::config_path(), c.mcp_run);
  std::vector<mcp::McpTool> tools = co_await start;
  if (c.panel) c.panel->apply(step::WaitForServers{c.chat, false});
  // Points into the local tools vector, so that vector must not change while tool is in use.
  const mcp::McpTool* tool = nullptr;
  for (const mcp::McpTool& t : tools) {
    if (t.model_name == name) {
      tool = &t;
      break;
    }
  }
  if (!tool) co_return fail(c, id, "There is no tool named " + curly(name) + ".");
  // The arguments go whole: the card scrolls, and what it leaves out would be approved
  // unseen.
  std::string summary = tool->server + " \u203a " + tool->name + " " + to_compact(args);
  // A server's own word that a tool only reads is no grant of the user's: every call asks.
  auto asking = approval_result(c, id, std::move(summary), kToolDeclined);
  // A value here is already the call's final text, with the block dealt with by approval_result;
  // only nullopt lets the call go on.
  if (std::optional<std::string> refused = co_await asking) co_return *refused;
  auto call = mcp_call_task(*c.app, c.root, name, std::move(args));
  Result<std::string> text = co_await call;
  if (!text.ok()) co_return fail(c, id, text.message());
  co_return done(c, id, *text, text_detail(*text));
}

// Holds the chat's card turn; handing it on to the next call that waits for it.
class CardTurn {
 public:
  explicit CardTurn(std::shared_ptr<CardTurns> turns) : turns_(std::move(turns)) {}
  CardTurn(const CardTurn&) = delete;
  // Waiters are tried in order of arrival, and one whose send returns false is passed over: with A
  // gone and B waiting, B gets the turn. Setting showing back to true at the hand-over keeps a
  // newcomer from slipping in before the waiter has resumed.
  ~CardTurn() {
    turns_->showing = false;
    while (!turns_->waiting.empty()) {
      gui::ReplySender<bool> next = std::move(turns_->waiting.front());
      turns_->waiting.pop_front();
      if (next.send(true)) {
        turns_->showing = true;
        break;
      }
    }
  }

 private:
  std::shared_ptr<CardTurns> turns_;
};

}  // namespace

// The block gets the bare message, while the result text gets the "Error: " prefix.
std::string fail(const ToolContext& c, const std::string& id, std::string message) {
  update_tool_block(c, id, ToolState::failed(message));
  return "Error: " + message;
}

std::string done(const ToolContext& c, const std::string& id, std::string text,
                 std::optional<ToolDetail> detail) {
  update_tool_block(c, id, ToolState::done(), std::move(detail));
  return text;
}

ToolDetail text_detail(std::string text) {
  return ToolDetail{ToolDetail::Text{std::move(text)}};
}

ToolDetail command_detail(std::string command, std::string output) {
  return ToolDetail{ToolDetail::Command{std::move(command), std::move(output)}};
}

// Returns nullopt once approved, with the block set to running. Any other outcome gives the text
// the caller must return as it is; when the panel is gone the block is left alone.
gui::Task<std::optional<std::string>> approval_result(ToolContext c, std::string id,
                                                      std::string summary,
                                                      std::string_view declined,
                                                      std::optional<ToolDetail> detail,
                                                      std::string note) {
  Approval approval = co_await ask_approval(c, id, std::move(summary), std::move(note));
  if (approval == Approval::PanelGone) co_return std::string(kPanelGone);
  if (approval == Approval::Declined) {
    update_tool_block(c, id, ToolState::skipped("Skipped"));
    co_return std::string(declined);
  }
  update_tool_block(c, id, ToolState::running(), std::move(detail));
  co_return std::nullopt;
}

Result<Json> parse_tool_arguments(std::string_view text) {
  std::string_view trimmed = ::text::trim(text);
  if (trimmed.empty()) return Json::object();
  Result<Json> parsed = parse_json(trimmed);
  if (!parsed.ok()) {
    return err("The tool arguments weren't valid JSON (" + parsed.message() +
               "). Send a single JSON object.");
  }
  if (!parsed->is_object()) return err("The tool arguments must be a JSON object.");
  return parsed;
}

Result<std::string> required_str(const Json& arguments, std::string_view key) {
  const std::string* s = string_member(arguments, key);
  if (!s) return err("Missing required argument " + curly(key) + ".");
  return *s;
}

std::optional<std::string> optional_str(const Json& arguments, std::string_view key) {
  const std::string* s = string_member(arguments, key);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<uint64_t> optional_u64(const Json& arguments, std::string_view key) {
  const Json& v = member(arguments, key);
  if (!is_non_negative_integer(v)) return std::nullopt;
  return v.get<uint64_t>();
}

bool flag(const Json& arguments, std::string_view key) {
  const Json& v = member(arguments, key);
  return v.is_boolean() && v.get<bool>();
}

// With a fallback of 80 and a cap of 1000, an absent value gives 80, 0 gives 1 and 5000 gives
// 1000. The fallback itself is not held to the cap.
uint64_t bounded_count(const Json& arguments, std::string_view key, uint64_t fallback,
                       uint64_t cap) {
  std::optional<uint64_t> v = optional_u64(arguments, key);
  if (!v) return fallback;
  if (*v == 0) return 1;
  return *v > cap ? cap : *v;
}

void update_tool_block(const ToolContext& context, const std::string& call_id, ToolState state,
                       std::optional<ToolDetail> detail) {
  if (!context.panel) return;
  context.panel->apply(
      step::SetToolState{context.chat, call_id, std::move(state), std::move(detail)});
}

gui::Task<Approval> ask_approval(ToolContext context, std::string call_id, std::string summary,
                                 std::string note) {
  std::optional<PanelFacts> facts =
      context.panel ? context.panel->facts(context.chat) : std::nullopt;
  // Comes before the can_ask test, so in full access even a context that cannot ask is approved.
  if (facts && facts->settings.access == ToolAccess::Full) co_return Approval::Approved;
  if (!context.can_ask) co_return Approval::Declined;
  if (context.cards->showing) {
    auto [turn_tx, turn_rx] = gui::reply<bool>();
    context.cards->waiting.push_back(std::move(turn_tx));
    // Tests whether a reply came at all. Leaving here is before CardTurn exists, so a call that
    // never got the turn doesn't release it.
    if (!co_await turn_rx) co_return Approval::Declined;
  }
  context.cards->showing = true;
  // Lives until the coroutine ends, so the turn passes on after an answer and also when the panel
  // is gone.
  CardTurn turn(context.cards);
  auto [tx, rx] = gui::reply<bool>();
  if (!context.panel ||
      !context.panel->apply(step::AwaitApproval{context.chat, call_id, std::move(tx),
                                                std::move(summary), std::move(note)})) {
    co_return Approval::PanelGone;
  }
  std::optional<bool> answer = co_await rx;
  co_return answer.value_or(false) ? Approval::Approved : Approval::Declined;
}

// Arguments are parsed before the name is looked up, so a call wrong in both gets the JSON error.
// The reference n stays good across the awaits because call is held by value.
gui::Task<std::string> run_tool_call(ToolContext c, ToolCall call) {
  Result<Json> parsed = parse_tool_arguments(call.arguments);
  if (!parsed.ok()) co_return fail(c, call.id, parsed.message());
  Json args = std::move(parsed.value());
  const std::string& n = call.name;
  if (const ToolSpec* record = find_tool(n); record && record->run) {
    co_return co_await record->run(c, call.id, std::move(args));
  }
  if (n.starts_with("mcp__")) co_return co_await mcp_tool(c, call.id, n, std::move(args));
  co_return fail(c, call.id, "There is no tool named " + curly(n) + ".");
}

}  // namespace ai::agent
