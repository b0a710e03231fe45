// The assistant panel's element kit: the buttons, pills, menu rows, notes and setting
// blocks every screen of the panel draws alike (over the window kit's text and filled
// buttons), its hover styles, the tinted text of
// running labels, and the small pure answers the views share (the age of a chat, the
// icon of a tool, the time text of a reply, the price of a model, whether the composer
// is too narrow for the model's name or for its one row). Builders return ordinary
// elements that the caller styles further and gives its click handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/agent/steps.h"
#include "ai/config.h"
#include "ai/mcp/registry.h"
#include "gui/element.h"
#include "gui/executor.h"
#include "ui/icon.h"
#include "workspace/assistant/chat.h"
#include "workspace/kit.h"

namespace workspace::assistant {

// What each permission mode lets the agent do, as the settings screen and the model menu
// both say it. Ask first still asks before whatever could run code or steer the agent
// later: commands, MCP calls, writes of files that tools run (hooks, build and server
// configuration) or that the agent reads as instructions, and reads of likely secrets.
inline constexpr const char* kAskFirstMeaning =
    "Edits apply right away, except to files that could run code or steer the agent; "
    "commands, MCP calls and reads of likely secrets wait for your approval";
inline constexpr const char* kFullAccessMeaning = "Edits and commands run without asking";

// ---- pure answers ----

float seconds(gui::Duration d);
// How far an image chip has grown in (170 ms) and, once removed, shrunk away (130 ms).
float attachment_visibility(const Attachment& a, gui::Instant now);

// "now", then "5m", "3h", "2d", "2w", "2mo", "1y" (a `then` after `now` is "now").
std::string format_age(std::uint64_t then, std::uint64_t now);
// "{:.0}s" below a minute (ties to even), else "{}m {}s".
std::string format_took(float seconds);
// The part after the last "/" (all of it without one).
std::string_view short_model_name(std::string_view id);
// "Auto", "Off", "Minimal", "Low", "Medium", "High".
std::string_view thinking_word(ai::ThinkingLevel level);
// The icon of a tool's card: an MCP tool's puzzle piece, a built-in tool's own, else the
// wrench every other tool shows.
ui::icon::IconName tool_icon(std::string_view name);
// Whether the composer at `width` px (at 16 px per rem) is too narrow for the model name.
bool composer_is_narrow(float width, std::string_view model_id);
// Whether the composer at `width` px (at 16 px per rem) is too narrow to keep its field
// beside every button even with the short "Model" pill: below 298 px.
bool composer_stacks(float width);
// "", "free", "$15/M", "$0.15/M".
std::string model_price_label(std::optional<double> price);
// The one-call text for 1, else `many` with each "#" replaced by the count.
std::string count_phrase(std::uint64_t count, std::string_view one, std::string_view many);
// The header of a folded run of activity: "Thought process" when it thought, then each
// group's count of the tools `names` that ended, in the groups' order ("Ran 2 commands ·
// Read 1 file"), then the calls still `running` and those `waiting` their turn or an
// answer ("1 running · 3 waiting"), then those that never ran, counted by the word of
// each (`not_run`: "Skipped", "Stopped"; "2 skipped"): nothing reads as done unless it ran.
std::string tool_run_summary(bool thought, const std::vector<std::string_view>& names,
                             size_t running = 0, size_t waiting = 0,
                             const std::vector<std::string_view>& not_run = {});
// The activity word of a running reply after `elapsed_seconds`.
std::string_view activity_word(std::uint64_t elapsed_seconds);
// The status of a run that waits for MCP servers: "Waiting for the MCP server “a”…" with
// every server of `rows` still starting; empty when none is.
std::string servers_waited_for(const std::vector<std::pair<std::string, ai::mcp::McpStatus>>& rows);

// ---- text ----

// `text` with a light band sweeping over its letters once every 1.8 s.
gui::StyledText styled_text(std::string text, std::uint32_t base);

// ---- hover styles ----
gui::Div hover_icon_button(gui::Div el);
gui::Div hover_menu_item(gui::Div el);
gui::Div hover_subtle_bg(gui::Div el);
gui::Div hover_composer_control(gui::Div el, gui::Hsla ground);

// ---- builders ----
gui::Div icon_label_button(gui::ElementId id, ui::icon::IconName icon, std::string label);
// The settings screen's choice pill, tinted by `accent` while selected.
gui::Div choice_pill(gui::ElementId id, std::string label, bool selected, std::uint32_t accent);
gui::Div input_field(ui::icon::IconName icon, gui::AnyElement child);
// A status line whose icon follows its colour: success, in progress, or a problem.
gui::Div status_note(std::uint32_t color, std::string text);
gui::Div setting_row(std::string title, std::string description, gui::AnyElement control);
// The steps of a plan, the step in progress tinted when `animated`.
gui::AnyElement todo_rows(const std::vector<ai::agent::Todo>& todos, bool animated);
// One line of `text` as wide as it is, cut with "…" when its row squeezes it.
gui::Div shrinking_text(std::string text);
// One line of `text` cut with "…", `line_height` rem high, filling the row.
gui::Div one_line(std::string text, float line_height);
// A square picture `size` px wide at 16 px to the rem, cropped to fill its rounded box,
// with the hand cursor; a press on it leaves the keyboard focus where it is.
gui::Div attachment_chip(gui::ElementId id, const ChatImage& image, float size);
// A bounds probe: fills its parent and hands the parent's bounds to `store` once the
// frame is laid out.
gui::AnyElement probe(std::function<void(gui::Bounds, gui::Window&)> store);

}  // namespace workspace::assistant
