// A scripted MCP server for tests: `mcp_fake_server SCRIPT [LOG]`. The script is a JSON
// object: "start" lists steps run at once; "on" maps a key to the steps run when a
// message arrives. The key of a request or notification is its method ("tools/call:NAME"
// is tried first for a tool call), the key of an answer from the client is "reply:" and
// its id as JSON; "KEY#N" is preferred for the N-th arrival of KEY. A step is a line to
// write ("{{id}}" becomes the arriving message's id) or an object: {"exit": code},
// {"stderr": bytes} (that many "e", or the text given), {"pad_reply": total line length}, {"big":
// line length},
// {"hex": "ff0a"} (raw bytes), {"stop_reading": true}. LOG receives "pid N", "cwd DIR",
// "env NAME=VALUE" for each name in the script's "log_env", then every line read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

int g_log = -1;
std::map<std::string, int> g_arrivals;

void write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<size_t>(n);
  }
}

void log_line(const std::string& line) {
  if (g_log >= 0) write_all(g_log, line + "\n");
}

std::string replace_id(std::string line, const std::string& id) {
  for (size_t at; (at = line.find("{{id}}")) != std::string::npos;) line.replace(at, 6, id);
  return line;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

void run_step(const Json& step, const std::string& id) {
  if (step.is_string()) return write_all(1, replace_id(step.get<std::string>(), id) + "\n");
  if (step.contains("exit")) std::exit(step["exit"].get<int>());
  if (step.contains("stderr") && step["stderr"].is_string()) {
    write_all(2, step["stderr"].get<std::string>());
  } else if (step.contains("stderr")) {
    std::string chunk(65536, 'e');
    for (size_t left = step["stderr"].get<size_t>(); left > 0;) {
      size_t n = std::min(left, chunk.size());
      write_all(2, chunk.substr(0, n));
      left -= n;
    }
  }
  if (step.contains("pad_reply")) {
    std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":{\"text\":\"";
    std::string tail = "\"}}";
    size_t total = step["pad_reply"].get<size_t>();
    write_all(1, head + std::string(total - head.size() - tail.size(), 'x') + tail + "\n");
  }
  if (step.contains("big")) write_all(1, std::string(step["big"].get<size_t>(), 'x') + "\n");
  if (step.contains("hex")) write_all(1, from_hex(step["hex"].get<std::string>()));
  if (step.contains("stop_reading")) {
    for (;;) ::pause();
  }
}

void run_steps(const Json& script, const std::string& key, const std::string& id) {
  const Json& on = script.contains("on") ? script["on"] : Json::object();
  int nth = ++g_arrivals[key];
  std::string numbered = key + "#" + std::to_string(nth);
  const Json* steps = on.contains(numbered) ? &on[numbered] : on.contains(key) ? &on[key] : nullptr;
  if (!steps) return;
  for (const Json& step : *steps) run_step(step, id);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream file(argv[1]);
  Json script = Json::parse(file);
  if (argc > 2) g_log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  log_line("pid " + std::to_string(::getpid()));
  log_line("cwd " + std::filesystem::current_path().string());
  if (script.contains("log_env"))
    for (const Json& name : script["log_env"]) {
      const char* value = std::getenv(name.get<std::string>().c_str());
      log_line("env " + name.get<std::string>() + "=" + (value ? value : "(unset)"));
    }
  if (script.contains("start"))
    for (const Json& step : script["start"]) run_step(step, "null");

  std::string line;
  while (std::getline(std::cin, line)) {
    log_line(line);
    Json message = Json::parse(line, nullptr, false);
    if (!message.is_object()) continue;
    std::string id = message.contains("id") ? message["id"].dump() : "null";
    if (!message.contains("method")) {
      run_steps(script, "reply:" + id, id);
      continue;
    }
    std::string method = message["method"].is_string() ? message["method"].get<std::string>() : "";
    if (method == "tools/call" && message["params"].contains("name")) {
      std::string key = "tools/call:" + message["params"]["name"].get<std::string>();
      if (script.contains("on") &&
          (script["on"].contains(key) || script["on"].contains(key + "#1"))) {
        run_steps(script, key, id);
        continue;
      }
    }
    run_steps(script, method, id);
  }
  return 0;
}
