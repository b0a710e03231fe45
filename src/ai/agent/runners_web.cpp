// The runners of the web: a search through OpenRouter, and fetching a page, each asked
// about first where it would leave what the user's set-up promises.
#include <atomic>
#include <memory>

#include "ai/agent/labels.h"
#include "ai/agent/tool_runners.h"
#include "ai/agent/tool_tasks.h"
#include "ai/client/keys.h"
#include "gui/app.h"
#include "text/unicode.h"

namespace ai::agent {
namespace {

// Where a web search sends its query, as its card and block name it.
std::string search_service() {
  return "OpenRouter (" + client::openrouter_base_url() + ")";
}

// Asks, from the fetching thread, before a page on the user's own machine or network (or,
// under a local set-up, any page) is fetched; blocks that thread until the answer.
web::ConfirmFetch confirm_fetch(const ToolContext& c, const std::string& id) {
  std::weak_ptr<gui::ForegroundExecutor> fg = c.app->foreground().weak_from_this();
  return [fg, panel = c.panel, chat = c.chat, id](const std::string& url, const std::string&) {
    auto ex = fg.lock();
    if (!ex || !panel) return false;
    auto [tx, rx] = gui::reply<bool>();
    auto sender = std::make_shared<gui::ReplySender<bool>>(std::move(tx));
    ex->post([panel, chat, id, sender, url] {
      panel->apply(step::AwaitApproval{chat, id, std::move(*sender), "Fetch " + url, ""});
    });
    ex.reset();
    return rx.wait().value_or(false);
  };
}

}  // namespace

bool search_leaves_local_setup(const AiConfig& settings) {
  return settings.provider == Provider::Local && client::api_key(settings).has_value();
}

gui::Task<std::string> web_search_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> query = required_str(args, "query");
  if (!query.ok()) co_return fail(c, id, query.message());
  std::optional<uint64_t> max_results = optional_u64(args, "max_results");
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  AiConfig settings = facts ? facts->settings : AiConfig::defaults();
  const bool leaves = search_leaves_local_setup(settings);
  if (leaves && settings.access != ToolAccess::Full) {
    auto asking = approval_result(
        c, id, "Send the search " + curly(::text::trim(*query)) + " to " + search_service(),
        kToolDeclined);
    if (std::optional<std::string> refused = co_await asking) co_return *refused;
  }
  auto job = web_search_task(*c.app, settings, *query, max_results);
  Result<web::SearchOutcome> found = co_await job;
  if (!found.ok()) co_return fail(c, id, found.message());
  if (found->cost && c.panel) c.panel->apply(step::AddCost{c.chat, *found->cost});
  std::string shown = found->text;
  if (leaves && settings.access == ToolAccess::Full) {
    shown = "Sent to " + search_service() + " without asking (full access).\n\n" + shown;
  }
  co_return done(c, id, found->text, text_detail(std::move(shown)));
}

gui::Task<std::string> fetch_url_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> url = required_str(args, "url");
  if (!url.ok()) co_return fail(c, id, url.message());
  uint64_t offset = optional_u64(args, "offset").value_or(0);
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  web::FetchOptions options;
  options.access = facts ? facts->settings.access : ToolAccess::Ask;
  // The local set-up's promise that nothing leaves the machine.
  const bool local = facts && facts->settings.provider == Provider::Local;
  options.ask_public = local;
  auto asked = std::make_shared<std::atomic<bool>>(false);
  if (c.can_ask) {
    options.confirm = confirm_fetch(c, id);
  } else {
    options.confirm = [asked](const std::string&, const std::string&) {
      *asked = true;
      return false;
    };
  }
  auto job = fetch_url_task(*c.app, *url, offset, std::move(options));
  Result<std::string> text = co_await job;
  if (!text.ok() && *asked) co_return fail(c, id, std::string(kSubAgentFetchRefused));
  if (!text.ok()) co_return fail(c, id, text.message());
  std::string shown = *text;
  if (local && facts->settings.access == ToolAccess::Full) {
    shown =
        "Fetched " + std::string(::text::trim(*url)) + " without asking (full access).\n\n" + shown;
  }
  co_return done(c, id, *text, text_detail(std::move(shown)));
}

}  // namespace ai::agent
