// The AI settings: which model service requests go to, the OpenRouter key, the model ids
// of each service, the reasoning effort and the agent's permission mode. They live in
// ai.json in the settings folder and, while the program runs, as a global of the App
// that every AI feature copies with AiConfig::current (on the UI thread; work elsewhere
// gets a copy).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace gui {
class App;
}

namespace ai {

// Where model requests go.
enum class Provider { OpenRouter, Local };

// Whether the agent's commands and MCP calls wait for the user's approval.
enum class ToolAccess { Ask, Full };

// The reasoning effort asked of the model.
enum class ThinkingLevel { Auto, Off, Minimal, Low, Medium, High };

// The file words of the enumerations ("openrouter", "full", "minimal").
std::string_view word(Provider value);
std::string_view word(ToolAccess value);
std::string_view word(ThinkingLevel value);

// The local server a fresh install points at (Ollama's default).
inline constexpr std::string_view kDefaultLocalUrl = "http://127.0.0.1:11434/v1";

// The AI settings record; members in the key order of ai.json.
struct AiConfig {
  Provider provider = Provider::OpenRouter;
  std::optional<std::string> api_key;
  std::string model = "anthropic/claude-sonnet-5.5";
  ThinkingLevel thinking = ThinkingLevel::Auto;
  ToolAccess access = ToolAccess::Ask;
  std::string completion_model = "deepseek/deepseek-v4.1-flash-1017";
  std::string local_url = std::string(kDefaultLocalUrl);
  std::string local_model;
  std::string local_completion_model;

  bool operator==(const AiConfig&) const = default;

  static AiConfig defaults() { return {}; }

  // ai.json in the settings folder; none when there is no settings folder.
  static std::optional<std::filesystem::path> path();

  // The settings in ai.json; the defaults when the file is missing, unreadable or invalid.
  // Start-up stores the result with app.set_global.
  static AiConfig load();

  // A copy of the App's settings; the defaults before any were stored.
  static AiConfig current(const gui::App& app);

  // Writes `config` to ai.json (errors are ignored) and makes it the App's value, which
  // notifies the global's observers.
  static void save(AiConfig config, gui::App& app);
  // The same, with the writer's error when ai.json could not be written; the App's value
  // is the new one either way (nothing to write without a config folder is no error).
  static Result<void> store(AiConfig config, gui::App& app);

  // Applies one window's `change` to the AI settings. The windows of an account share
  // ai.json: under its lock the file is read again and the change goes on top of what it
  // holds now (the App's value when it is missing or unusable), so a choice another
  // window wrote meanwhile stays. The result is written and becomes the App's value;
  // the error is the writer's.
  static Result<void> update(const std::function<void(AiConfig&)>& change, gui::App& app);

  // What ai.json holds when it is there and valid; none otherwise.
  static std::optional<AiConfig> on_disk();

  // The chat model of the active provider becomes `id`.
  void set_chat_model(std::string id);

  // The model id the chat features send: local_model under Local, else model.
  const std::string& chat_model_id() const;

  // The model id of ghost-text completion: under Local local_completion_model unless it
  // is blank, then local_model.
  const std::string& completion_model_id() const;

  // Whether a model service can be used: a local server address, or an OpenRouter key.
  bool is_ready() const;
};

// The pretty-printed ai.json text of `config`. Each member of the valid ai.json text
// `previous` that the record does not own is kept with its value, after the member it
// followed there (first when it followed none).
std::string config_file_text(const AiConfig& config, std::string_view previous = {});

// Reads ai.json text; any unknown enumeration word, wrong type, repeated key or trailing
// text fails the whole record.
Result<AiConfig> parse_config(std::string_view text);

}  // namespace ai
