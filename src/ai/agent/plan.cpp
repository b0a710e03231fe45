/*
 * Reads and answers the agent's plan, and makes chat titles and usage labels. parse_todos checks
 * the whole list before handing anything back, and plan_result_text renders such a list as a
 * checklist. Bad input comes back as an error text that says what was expected. The functions keep
 * no state, so storing the plan is left to the caller.
 */
#include "ai/agent/plan.h"

#include "core/decimal.h"
#include "core/split.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::agent {
namespace {

constexpr size_t kTitleChars = 48;

std::string_view marker(TodoStatus status) {
  switch (status) {
    case TodoStatus::Pending:
      return "[ ]";
    case TodoStatus::InProgress:
      return "[~]";
    case TodoStatus::Completed:
      return "[x]";
  }
  // Reached only by a value outside the three enumerators.
  return "[ ]";
}

Result<TodoStatus> parse_status(const Json& item) {
  const std::string* status = string_member(item, "status");
  // A status that is absent or not a string counts as pending; only an unknown string is an error.
  if (!status) return TodoStatus::Pending;
  if (*status == "pending") return TodoStatus::Pending;
  if (*status == "in_progress") return TodoStatus::InProgress;
  if (*status == "completed") return TodoStatus::Completed;
  return err("Unknown status \u201c" + *status + "\u201d: use pending, in_progress or completed.");
}

}  // namespace

Result<std::vector<Todo>> parse_todos(const Json& arguments) {
  const Json& list = member(arguments, "todos");
  // An empty list passes this test and gives an empty plan, which plan_result_text reports as
  // cleared.
  if (!list.is_array()) {
    return err("Missing required argument \u201ctodos\u201d (a list of {content, status}).");
  }
  std::vector<Todo> todos;
  for (const Json& item : list) {
    const std::string* content = string_member(item, "content");
    std::string_view trimmed = content ? ::text::trim(*content) : std::string_view();
    // One item with missing or blank content refuses the whole list, so a plan is never taken in
    // part.
    if (trimmed.empty()) return err("Every todo needs a non-empty \u201ccontent\u201d.");
    Result<TodoStatus> status = parse_status(item);
    if (!status.ok()) return status.error();
    todos.push_back({std::string(trimmed), *status});
  }
  return todos;
}

std::string plan_result_text(const std::vector<Todo>& todos) {
  if (todos.empty()) return "The plan is cleared.";
  size_t done = 0;
  for (const Todo& t : todos) done += t.status == TodoStatus::Completed ? 1 : 0;
  std::string out =
      "Plan updated (" + std::to_string(done) + " of " + std::to_string(todos.size()) + " done):\n";
  for (const Todo& t : todos) {
    out += marker(t.status);
    out += ' ';
    out += t.content;
    out += '\n';
  }
  // The reminder is left out once every step is completed; the last checklist line then ends in a
  // newline, which the resize below removes.
  if (done < todos.size()) {
    out +=
        "Keep it current: mark each step in_progress as you start it and completed as soon "
        "as it's done.";
  }
  out.resize(::text::trim_end(out).size());
  return out;
}

std::string chat_title(std::string_view message) {
  for (std::string_view line : core::split_lines(message)) {
    std::string_view trimmed = ::text::trim(line);
    if (trimmed.empty()) continue;
    std::string title(::text::take_chars(trimmed, kTitleChars));
    // Exactly 48 characters stay whole; from 49 on the ellipsis follows the first 48.
    if (::text::char_count(trimmed) > kTitleChars) title += "\u2026";
    return title;
  }
  return "New chat";
}

std::string format_usage(const client::Usage& usage) {
  uint64_t total = usage.prompt_tokens + usage.completion_tokens;
  // 9,999 tokens are written as "9999 tokens", while 12,340 become "12.3k tokens".
  std::string out = total <= 9999
                        ? std::to_string(total) + " tokens"
                        : core::fixed_decimals(static_cast<double>(total) / 1000.0, 1) + "k tokens";
  if (usage.cost && *usage.cost > 0) {
    // Two decimals would show a cost such as 0.004 as $0.00, so amounts below one cent get their
    // own text.
    if (*usage.cost < 0.01) {
      out += " \u00b7 <1\u00a2";
    } else {
      out += " \u00b7 $" + core::fixed_decimals(*usage.cost, 2);
    }
  }
  return out;
}

}  // namespace ai::agent
