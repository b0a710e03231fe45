// The assistant's settings screen: where requests go (OpenRouter with a key, or a local
// server), and, once a model is connected, the chat model, thinking, permissions, the
// memory notes and the MCP servers. Every control stores its change at once.
#include <chrono>
#include <ctime>
#include <filesystem>

#include "ai/client/keys.h"
#include "ai/mcp/config.h"
#include "ai/mcp/registry.h"
#include "ai/memory.h"
#include "platform/fs.h"
#include "settings/fonts.h"
#include "text/unicode.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/view_kit.h"

namespace workspace::assistant {

using gui::px;
using gui::rems;
using gui::rgb;

namespace {

constexpr std::string_view kKeyPage = "https://openrouter.ai/keys";
constexpr std::string_view kOllamaPage = "https://ollama.com/download";

// Caption above a group of controls. The size is in rems, so it follows the root font size. The
// text is taken by value and moved, so callers can pass a literal or a temporary.
gui::Div label(std::string text) {
  return gui::div()
      .text_size(rems(0.71875f))
      .text_color(rgb(ui::theme::label))
      .child(gui::SharedString(std::move(text)));
}

// Holds the choice pills of a setting. It wraps, so a narrow panel pushes pills onto a second line
// instead of clipping them.
gui::Div pill_row() {
  return gui::div().flex().flex_row().flex_wrap().gap(rems(0.3125f));
}

// Gives buttons that share a row one height: the filled Save key and Connect buttons and the links
// beside them all pass through here. The button is taken by value and handed back, so callers can
// go on chaining calls such as px() and on_click().
gui::Div tall(gui::Div button) {
  return std::move(button).h(rems(1.75f));
}

// The handler outlives this call, so it keeps its own std::string of the URL. Capturing the
// string_view would tie it to the lifetime of the caller's buffer.
gui::Div link(gui::ElementId id, std::string text, std::string_view url) {
  return tall(text_button(std::move(id), std::move(text), ui::theme::text_secondary))
      .on_click([url = std::string(url)](const gui::ClickEvent&, gui::Window&, gui::App& app) {
        app.open_url(url);
      });
}

// The local server's status note: text and colour, none while the list is idle.
std::optional<std::pair<std::string, std::uint32_t>> local_status(const ModelList& list) {
  // The alternatives of list.state are tested in turn, and whatever is none of these three falls
  // through to nullopt. A new state added to ModelList would therefore show no note until it gets
  // a branch here.
  if (std::holds_alternative<ModelList::Loading>(list.state))
    return std::pair("Connecting…", ui::theme::muted);
  if (const auto* failed = std::get_if<ModelList::Failed>(&list.state)) {
    // The error text is shown as it was stored, so whoever sets Failed decides the wording the
    // user reads.
    return std::pair(failed->error, ui::theme::error);
  }
  if (const auto* loaded = std::get_if<ModelList::Loaded>(&list.state)) {
    const size_t n = loaded->models.size();
    // Reaching a server that lists no models counts as a warning, not a success, because there is
    // nothing to chat with yet.
    if (n == 0) {
      return std::pair("Connected, but the server has no models yet. Pull or load one first.",
                       ui::theme::warning);
    }
    // Only a count of one drops the plural: 1 gives "Connected · 1 model", 3 gives "Connected · 3
    // models".
    return std::pair("Connected · " + std::to_string(n) + " model" + (n == 1 ? "" : "s"),
                     ui::theme::success);
  }
  return std::nullopt;
}

// "14:52": the local time of a moment on the start-up clock.
std::string clock_time(ai::mcp::StartClock::time_point moment) {
  // The two clocks have unrelated zero points, so the moment is first turned into a distance from
  // now and that distance is added to the wall clock. If it is 14:50 and the moment lies two
  // minutes ahead, the sum is 14:52; a past moment gives a negative distance and works the same
  // way. The cast is needed because the clocks may tick in different units.
  const auto wall = std::chrono::system_clock::now() +
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        moment - ai::mcp::StartClock::now());
  const std::time_t t = std::chrono::system_clock::to_time_t(wall);
  // Starts out empty, so a null result from localtime yields an empty string. "%H:%M" needs six
  // bytes with its terminator, well inside the sixteen.
  char text[16] = "";
  if (const std::tm* local = std::localtime(&t)) std::strftime(text, sizeof text, "%H:%M", local);
  return text;
}

// When a failed server is tried again by itself.
std::string next_try_text(const std::filesystem::path& root, const std::string& name) {
  // No planned time and a time already reached get the same sentence, since neither gives a future
  // moment to print. Only a time still ahead is passed to clock_time. The null test must come
  // first, because the second test dereferences next.
  std::optional<ai::mcp::StartClock::time_point> next = ai::mcp::next_try(root, name);
  if (!next || *next <= ai::mcp::StartClock::now())
    return "It is tried again the next time the assistant runs.";
  return "It is tried again after " + clock_time(*next) + ", or at once when mcp.json changes.";
}

// One server: its state, and for a failed one what it left behind, when it is tried
// again and a Retry. Every text wraps, so nothing of it is cut.
gui::Div mcp_server_row(size_t index, const std::filesystem::path& root, const std::string& name,
                        const ai::mcp::McpStatus& status, AssistantPanel::Cx& cx) {
  using State = ai::mcp::McpStatus::State;
  // One colour serves both the dot and the status line, so they always agree. States other than
  // Ready and Failed share the muted colour.
  const std::uint32_t color = status.state == State::Ready    ? ui::theme::success
                              : status.state == State::Failed ? ui::theme::error
                                                              : ui::theme::muted;
  // Builds one wrapping text block. The zero minimum width lets it shrink below its longest word
  // inside the flex row, which wrap_anywhere needs in order to break long paths or errors.
  // reveal_invisible is applied so that hidden characters in a server's text show up. The
  // parameter named text doesn't hide the namespace text, because a name before :: is looked up
  // only among namespaces and types.
  auto words = [](std::string text, std::uint32_t colour) {
    return gui::div()
        .min_w(px(0))
        .wrap_anywhere()
        .line_height(rems(1.0625f))
        .text_color(rgb(colour))
        .child(gui::SharedString(text::reveal_invisible(text).text));
  };
  // Takes the width left over between the name and the Retry button, and stacks the status, the
  // failure detail and the next try in a column.
  gui::Div state = gui::div()
                       .flex_1()
                       .min_w(px(0))
                       .flex()
                       .flex_col()
                       .gap(rems(0.125f))
                       .child(words(ai::mcp::status_text(status), color));
  if (status.state == State::Failed) {
    // The detail is optional: an empty one adds no child, so no blank line or extra gap appears.
    // child() changes state in place, which is why its result can be dropped.
    if (std::string detail = ai::mcp::failure_detail(status); !detail.empty())
      state.child(words(std::move(detail), ui::theme::text_dim));
    state.child(words(next_try_text(root, name), ui::theme::muted));
  }
  // Items align to the top because the state column can grow to several lines. The dot sits
  // centred in a box as tall as one text line, 1.0625rem, so it stays level with the first line of
  // the name however far the rest wraps.
  gui::Div row = gui::div()
                     .flex()
                     .flex_row()
                     .items_start()
                     .gap(rems(0.5f))
                     .text_size(rems(0.75f))
                     .child(gui::div()
                                .h(rems(1.0625f))
                                .flex_none()
                                .flex()
                                .items_center()
                                .child(gui::div().size(rems(0.375f)).rounded_full().bg(rgb(color))))
                     .child(gui::div()
                                .flex_none()
                                .max_w(rems(10))
                                .wrap_anywhere()
                                .line_height(rems(1.0625f))
                                .font_weight(ui::theme::weight_medium)
                                .text_color(rgb(ui::theme::text_secondary))
                                .child(gui::SharedString(text::reveal_invisible(name).text)))
                     .child(std::move(state));
  if (status.state == State::Failed) {
    // The index keeps the button ids of several failed servers apart, but the handler captures the
    // name by value. The row is rebuilt on each render and a server's position may shift, while
    // its name still picks out the right one. The negative top margin lifts the button so its
    // label lines up with the first text line.
    row.child(text_button(gui::ElementId("mcp-retry", static_cast<int64_t>(index)), "Retry",
                          ui::theme::text_secondary)
                  .flex_none()
                  .mt(rems(-0.25f))
                  .on_click(cx.listener(
                      [name](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                             AssistantPanel::Cx& cx) { p.retry_mcp_server(name, cx); })));
  }
  return row;
}

// The screen's title and what the chosen provider means for where requests go.
gui::Div settings_heading(bool onboarding, bool local) {
  // The two flags act independently: onboarding changes only the title, local only the paragraph
  // below it.
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.375f))
      .child(gui::div()
                 .text_size(rems(0.9375f))
                 .font_weight(ui::theme::weight_medium)
                 .child(gui::SharedString(onboarding ? "Connect a model" : "Settings")))
      .child(gui::div()
                 .text_size(rems(0.78125f))
                 .line_height(rems(1.1875f))
                 .text_color(rgb(ui::theme::text_dim))
                 .child(gui::SharedString(
                     local ? "The assistant, inline edits and autocomplete run on a model "
                             "server on this computer or your network, such as Ollama or LM "
                             "Studio. Nothing leaves it."
                           : "The assistant and inline edits run on OpenRouter, so one key "
                             "gives you every major model. The key is stored on this "
                             "computer, readable only by you.")));
}

gui::Div provider_choice(const ai::AiConfig& config, AssistantPanel::Cx& cx) {
  gui::Div providers = pill_row();
  // The loop index doubles as the enum value, so ai::Provider must keep OpenRouter at 0 and Local
  // at 1. Reordering the enum would make a pill select the other provider than the one it names.
  for (int i = 0; i < 2; ++i) {
    const auto provider = static_cast<ai::Provider>(i);
    // The highlighted pill comes from the stored config, not from a state of its own. A click only
    // calls set_provider, and the highlight moves when the screen is rendered again with the new
    // config.
    providers.child(choice_pill(gui::ElementId("provider", i), i == 0 ? "OpenRouter" : "Local",
                                provider == config.provider, ui::theme::accent)
                        .on_click(cx.listener(
                            [provider](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                       AssistantPanel::Cx& cx) { p.set_provider(provider, cx); })));
  }
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.375f))
      .child(label("Provider"))
      .child(std::move(providers));
}

// OpenRouter's form: the key field, save, get and remove, and where the key in use
// comes from.
gui::Div key_form(const AssistantPanel& p, const ai::AiConfig& config, AssistantPanel::Cx& cx) {
  gui::Div form = gui::div().flex().flex_col().gap(rems(0.375f));
  gui::Div buttons = gui::div().flex().flex_row().items_center().gap(rems(0.5f));
  // The input belongs to the panel and is only wrapped in a view here, so typed text survives the
  // rebuilding of this form on each render.
  form.child(label("API key"))
      .child(input_field(ui::icon::IconName::key, gui::ViewElement(gui::AnyView(p.api_key_input)))
                 .id("api-key-field"));
  buttons.child(
      tall(filled_button("save-key", "Save key", ui::theme::primary, ui::theme::primary_hover))
          .px(rems(0.75f))
          .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                   AssistantPanel::Cx& cx) { p.save_api_key(cx); })));
  buttons.child(link("get-key", "Get a key ↗", kKeyPage));
  // Tests the key held in the config, not the key in use. A key that comes from the environment
  // gets no Remove button, since there is no stored one to delete.
  if (config.api_key) {
    buttons.child(
        tall(text_button("remove-key", "Remove key", ui::theme::error))
            .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                     AssistantPanel::Cx& cx) { p.remove_api_key(cx); })));
  }
  form.child(std::move(buttons));
  // api_key(config) finds the key in use wherever it comes from, and config.api_key then tells the
  // source. With nothing stored and OPENROUTER_API_KEY set, the note names the environment and no
  // Remove button is shown; with neither, there is no note.
  if (ai::client::api_key(config)) {
    form.child(status_note(
        ui::theme::success,
        config.api_key ? "A key is saved" : "Using OPENROUTER_API_KEY from the environment"));
  }
  return form;
}

// A local server's form: the URL field, connect, where to get Ollama, the connection's
// status and the servers known to work.
gui::Div server_form(const AssistantPanel& p, AssistantPanel::Cx& cx) {
  gui::Div form = gui::div().flex().flex_col().gap(rems(0.375f));
  gui::Div buttons = gui::div().flex().flex_row().items_center().gap(rems(0.5f));
  form.child(label("Server URL"))
      .child(input_field(ui::icon::IconName::terminal,
                         gui::ViewElement(gui::AnyView(p.server_url_input)))
                 .id("server-url-field"));
  buttons.child(
      tall(filled_button("save-url", "Connect", ui::theme::primary, ui::theme::primary_hover))
          .px(rems(0.75f))
          .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                   AssistantPanel::Cx& cx) { p.save_server_url(cx); })));
  buttons.child(link("get-ollama", "Get Ollama ↗", kOllamaPage));
  form.child(std::move(buttons));
  // The text is part of the id, so a changed status, say from "Connecting…" to "Connected · 3
  // models", is a new element that animates in. An unchanged status keeps its id across renders.
  if (auto status = local_status(p.models)) {
    form.child(ui::motion::animate_in(gui::ElementId("local-status-" + status->first), -3,
                                      status_note(status->second, status->first)));
  }
  form.child(gui::div()
                 .text_size(rems(0.71875f))
                 .line_height(rems(1.0625f))
                 .text_color(rgb(ui::theme::muted))
                 .child(gui::SharedString(
                     "Any OpenAI-compatible server works: Ollama at http://127.0.0.1:11434/v1, "
                     "LM Studio at http://127.0.0.1:1234/v1, or llama.cpp's server. The "
                     "assistant needs a model that supports tool calling.")));
  return form;
}

// The chat model in use; the picker under the message box changes it.
gui::Div model_setting(const std::string& model) {
  // Display only, with no handler. An empty id means no model has been chosen and reads "None
  // yet".
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.25f))
      .child(label("Model"))
      .child(gui::div()
                 .text_size(rems(0.78125f))
                 .font_family(settings::code_font())
                 .text_color(rgb(ui::theme::text_secondary))
                 .child(gui::SharedString(model.empty() ? "None yet" : model)))
      .child(gui::div()
                 .text_size(rems(0.71875f))
                 .text_color(rgb(ui::theme::muted))
                 .child(gui::SharedString("Change it from the picker below the message box.")));
}

gui::Div thinking_setting(const ai::AiConfig& config, AssistantPanel::Cx& cx) {
  gui::Div levels = pill_row();
  // The bound must match the number of ai::ThinkingLevel values, which have to run from 0 to 5
  // without gaps because the index is cast straight to the enum. A level added there needs this
  // bound raised, or it gets no pill. The labels come from thinking_word, so they follow the enum
  // by themselves.
  for (int i = 0; i < 6; ++i) {
    const auto level = static_cast<ai::ThinkingLevel>(i);
    levels.child(
        choice_pill(gui::ElementId("thinking", i), std::string(thinking_word(level)),
                    level == config.thinking, ui::theme::accent)
            .on_click(cx.listener([level](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                          AssistantPanel::Cx& cx) { p.set_thinking(level, cx); })));
  }
  return setting_row("Thinking",
                     "How much the model reasons before it answers. Models without "
                     "reasoning ignore this.",
                     std::move(levels));
}

gui::Div access_setting(const ai::AiConfig& config, AssistantPanel::Cx& cx) {
  gui::Div access = pill_row();
  // As with the providers, the index is the enum value: 0 has to be the asking mode and 1 full
  // access. The label and the colour both hang on that order, with the warning colour marking the
  // mode that doesn't ask.
  for (int i = 0; i < 2; ++i) {
    const auto mode = static_cast<ai::ToolAccess>(i);
    access.child(
        choice_pill(gui::ElementId("access", i), i == 0 ? "Ask first" : "Full access",
                    mode == config.access, i == 0 ? ui::theme::success : ui::theme::warning)
            .on_click(cx.listener([mode](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                         AssistantPanel::Cx& cx) { p.set_access(mode, cx); })));
  }
  // The description explains the mode in force, not both, so it changes together with the
  // highlighted pill.
  return setting_row("Permissions",
                     config.access == ai::ToolAccess::Ask ? kAskFirstMeaning : kFullAccessMeaning,
                     std::move(access));
}

// Opens the memory notes of `scope`, made empty first when there are none yet.
auto open_notes(ai::memory::MemoryScope scope) {
  // Captures only the scope. The memory folder and the project are read from the panel at the time
  // of the click, so a handler built earlier still uses the current project.
  return [scope](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, AssistantPanel::Cx& cx) {
    // Both are dereferenced just below, since file_for takes the memory folder and the project's
    // path whatever the scope is.
    if (!p.memory_dir || !p.project) return;
    std::filesystem::path file =
        ai::memory::file_for(*p.memory_dir, scope, p.project->first.string());
    std::error_code ec;
    // An existing file is left as it is, so opening notes never clears them. The folder is created
    // before the write because the file can't be made in a missing one. The error_code overloads
    // report trouble without throwing out of a click handler.
    if (!std::filesystem::exists(file, ec)) {
      std::filesystem::create_directories(file.parent_path(), ec);
      (void)platform::write_file_atomic(file, "");
    }
    p.open_tool_path(file, cx);
  };
}

gui::Div memory_setting(const AssistantPanel& p, AssistantPanel::Cx& cx) {
  gui::Div memory = gui::div().flex().flex_row().flex_wrap().gap(rems(0.375f));
  memory.child(text_button("open-user-memory", "About you", ui::theme::text_secondary)
                   .h(rems(1.625f))
                   .on_click(cx.listener(open_notes(ai::memory::MemoryScope::User))));
  // Project notes make sense only with a project open, so the button is left out otherwise.
  if (p.project) {
    memory.child(text_button("open-project-memory", "About this project", ui::theme::text_secondary)
                     .h(rems(1.625f))
                     .on_click(cx.listener(open_notes(ai::memory::MemoryScope::Project))));
  }
  return setting_row("Memory",
                     "Notes the assistant keeps between chats: what it learns about you, and "
                     "about each project. It adds them itself; open them to edit or clear.",
                     std::move(memory));
}

gui::Div mcp_setting(const AssistantPanel& p, AssistantPanel::Cx& cx) {
  gui::Div servers = gui::div().flex().flex_col().gap(rems(0.375f));
  // Server states are looked up by the project's root, so without a project there are no rows and
  // just the edit button remains.
  if (p.project) {
    size_t index = 0;
    // The index only numbers the rows for their element ids; two servers get 0 and 1. The name
    // travels along because retries and next-try times are looked up by it.
    for (const auto& [name, status] : ai::mcp::status_snapshot(p.project->first)) {
      servers.child(mcp_server_row(index++, p.project->first, name, status, cx));
    }
  }
  servers.child(gui::div().flex().child(
      text_button("edit-mcp", "Edit mcp.json", ui::theme::text_secondary)
          .h(rems(1.625f))
          .on_click(cx.listener(
              [](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, AssistantPanel::Cx& cx) {
                // The inner lambda borrows p and cx by reference, so it is valid only while this
                // click handler runs. default_config must call it before returning; storing it for
                // later would leave dangling references.
                ai::mcp::default_config(
                    [&](const std::filesystem::path& path) { p.open_tool_path(path, cx); });
              }))));
  return setting_row(
      "MCP servers",
      "Programs that give the assistant more tools, like GitHub or a database. Add them to "
      "mcp.json for every project, or to .mcp.json in a project. They start the next time the "
      "assistant runs; under Ask first, each call of their tools waits for Run.",
      std::move(servers));
}

}  // namespace

gui::AnyElement AssistantPanel::render_settings(bool onboarding, gui::Window&, Cx& cx) {
  // The config is read once and used for the whole render, so the heading, the highlighted pills
  // and the form all describe the same settings.
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  const bool local = config.provider == ai::Provider::Local;
  // The zero minimum height together with flex_1 lets this column become shorter than its content,
  // which is what makes overflow_y_scroll take effect. Onboarding gets a larger top padding, 3rem
  // instead of 1.25rem.
  gui::Div root = gui::div()
                      .id("assistant-settings-screen")
                      .flex_1()
                      .min_h(px(0))
                      .overflow_y_scroll()
                      .flex()
                      .flex_col()
                      .gap(rems(0.875f))
                      .px(rems(1.125f))
                      .pb(rems(1.25f))
                      .pt(rems(onboarding ? 3 : 1.25f));
  root.child(settings_heading(onboarding, local));
  root.child(provider_choice(config, cx));
  // Each provider's form has its own id, 1 for local and 0 for OpenRouter, so switching animates
  // the new form in while other renders leave it still. Only the chosen form is built.
  root.child(ui::motion::animate_in(gui::ElementId("provider-form", local ? 1 : 0), -5,
                                    local ? server_form(*this, cx) : key_form(*this, config, cx)));
  // Onboarding ends after the provider form; the settings below are for a connected model. root is
  // a Div and the function returns an AnyElement, so it is moved into the conversion.
  if (onboarding) return std::move(root);
  root.child(model_setting(config.chat_model_id()));
  root.child(thinking_setting(config, cx));
  root.child(access_setting(config, cx));
  root.child(memory_setting(*this, cx));
  root.child(mcp_setting(*this, cx));
  return std::move(root);
}

}  // namespace workspace::assistant
