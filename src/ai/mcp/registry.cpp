/*
 * Starts the configured servers, asks each for its tools and keeps the running ones for later
 * calls. The shared state is one process-wide Registry behind a mutex: servers and failure records
 * are keyed by identity, statuses by project root and name. start_servers loads the configs,
 * prunes what no longer matches them, then launches and handshakes each missing server without
 * holding the lock, and enters it in the registry only once its tool list is complete.
 * project_tools and status_snapshot read that registry; retry_now clears failure records so that
 * the next start_servers tries again.
 */
#include "ai/mcp/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <system_error>

#include "ai/mcp/text.h"
#include "platform/dirs.h"
#include "platform/thread_name.h"
#include "platform/tool_lookup.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A server that offers page after page of tools is read this far and no further.
constexpr int kMaxToolPages = 100;
// How long a failed start-up waits for the last words on the server's error stream.
constexpr auto kStderrSettle = 1000ms;

std::string quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A text shorter than the prefix compares unequal, so it is not owned.
bool owned_by(const std::string& identity_text, const std::string& prefix) {
  return identity_text.compare(0, prefix.size(), prefix) == 0;
}

// The closing NUL keeps /work/app from also owning the identities of /work/app2.
std::string project_prefix(const fs::path& root) {
  return root_text(root) + '\0';
}

// A command with a slash is taken as a path, and made absolute because the child starts in another
// folder, where a relative path would point elsewhere. stat only shows that something exists
// there; whether it can run comes out at the spawn.
std::optional<fs::path> find_program(const std::string& command) {
  if (command.find('/') != std::string::npos) {
    struct stat st;
    if (::stat(command.c_str(), &st) != 0) return std::nullopt;
    return fs::absolute(command);
  }
  return platform::find_executable(command);
}

// The system's reason from the spawn helper's "Couldn't start “x”: reason." message.
std::string spawn_reason(std::string message) {
  // Turns "Couldn't start “x”: Permission denied." into "Permission denied", as launch_server puts
  // its own words in front. A message without the marker loses only its final full stop.
  if (size_t colon = message.find("”: "); colon != std::string::npos)
    message.erase(0, colon + std::string_view("”: ").size());
  if (!message.empty() && message.back() == '.') message.pop_back();
  return message;
}

// Runs on its own thread and owns the descriptor. It reads until the end even if nobody wants the
// text, since a server would block once its error pipe was full. finish comes last, after the
// final append, because start_servers waits for it before reading the tail.
void drain_stderr(int fd, std::shared_ptr<StderrTail> tail) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    tail->append(std::string_view(buffer, static_cast<size_t>(n)));
  }
  ::close(fd);
  tail->finish();
}

// Starts a detached named thread; the system's reason when it cannot be created.
Result<void> start_thread(std::string name, std::function<void()> body) {
  // After an error the body has not run, so whatever it was meant to close still belongs to the
  // caller.
  try {
    platform::spawn_named_thread(std::move(name), std::move(body)).detach();
  } catch (const std::system_error& e) {
    return err(e.code().message());
  }
  return {};
}

// Expects "name" to be a string, which list_tools checks first. The model name may still clash
// with another tool's; make_model_names_unique settles that over the whole list.
McpTool tool_from(const std::string& server, const Json& listed) {
  McpTool tool;
  tool.server = server;
  tool.name = listed["name"].get<std::string>();
  tool.model_name = model_name(server, tool.name);
  if (listed.contains("description") && listed["description"].is_string())
    tool.description = std::string(::text::trim(listed["description"].get<std::string>()));
  if (listed.contains("inputSchema")) tool.input_schema = listed["inputSchema"];
  const Json annotations = listed.contains("annotations") ? listed["annotations"] : Json();
  // Only a literal true counts, so a tool with a missing or odd hint is not marked read-only.
  tool.read_only = annotations.is_object() && annotations.contains("readOnlyHint") &&
                   annotations["readOnlyHint"] == true;
  return tool;
}

// Appends each page to server.tools as it arrives, so after an error the earlier pages remain
// there; start_servers then discards the whole server. The limit is passed to each request afresh,
// not shared out over the pages.
Result<void> list_tools(McpServer& server, std::chrono::milliseconds limit) {
  Json params = Json::object();
  for (int page = 0; page < kMaxToolPages; ++page) {
    auto result = request(server, "tools/list", params, limit);
    if (!result) return result.error();
    Json listed = std::move(result).value();
    // An answer of another shape ends the listing without an error, and the server counts as ready
    // with the tools found so far.
    if (!listed.is_object()) return {};
    if (listed.contains("tools") && listed["tools"].is_array())
      for (const Json& element : listed["tools"])
        if (element.is_object() && element.contains("name") && element["name"].is_string())
          server.tools.push_back(tool_from(server.name, element));
    if (!listed.contains("nextCursor") || !listed["nextCursor"].is_string()) return {};
    params = {{"cursor", listed["nextCursor"]}};
  }
  return {};
}

void set_status(const fs::path& root, const std::string& name, McpStatus status) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.statuses[{root_text(root), name}] = std::move(status);
}

// False while a configuration that failed waits: within the run it failed in, and
// until its retry delay has passed.
bool due_to_start(const std::string& id, const StartOptions& options) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.failures.find(id);
  if (it == r.failures.end()) return true;
  const FailedStarts& failed = it->second;
  // Run 0 means no particular run, so only the delay holds the server back then. next_run never
  // gives out 0 in practice, as it starts at 1.
  if (options.run != 0 && failed.run == options.run) return false;
  // After the first failure the delay is zero, so a new run may try at once; after the third it is
  // two minutes.
  return options.now() - failed.last >= retry_delay(failed.count);
}

// Records a failed start-up: the status the settings screen shows and the failure count.
void record_failure(const std::string& id, const StartOptions& options, const fs::path& root,
                    const std::string& name, McpStatus status) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.statuses[{root_text(root), name}] = std::move(status);
  FailedStarts& failed = r.failures[id];
  // Grows until the record is erased by a successful start, by retry_now, or by pruning once the
  // entry has changed.
  ++failed.count;
  failed.last = options.now();
  failed.run = options.run;
}

// How a server whose output ended exited by itself ("exit code 3"); empty when it still
// runs, so that the kill that follows is not taken for its own end.
std::string own_end(McpServer& server) {
  if (server.alive->load()) return {};
  std::lock_guard lock(server.child_mutex);
  // The output can close shortly before the process is gone, so its exit gets a moment to arrive.
  std::optional<platform::ExitStatus> status = server.child.wait_for(kStderrSettle);
  return status ? status->describe() : std::string();
}

// The failure records of the server `name` of the project: identities begin with the
// root, NUL, the name and NUL.
template <class Fn>
void each_failure_of(Registry& r, const fs::path& root, const std::string& name, Fn fn) {
  // The NUL after the name keeps "git" from matching "github". The caller must hold the registry's
  // mutex; fn returns true to erase the record it was shown and false to keep it.
  const std::string prefix = project_prefix(root) + name + '\0';
  for (auto it = r.failures.begin(); it != r.failures.end();) {
    if (owned_by(it->first, prefix)) {
      if (fn(it)) {
        it = r.failures.erase(it);
        continue;
      }
    }
    ++it;
  }
}

// A stable 32-bit hash (FNV-1a) of the parts, for names that must not move.
uint32_t stable_hash(std::initializer_list<std::string_view> parts) {
  uint32_t h = 2166136261u;
  for (std::string_view part : parts) {
    for (unsigned char c : part) h = (h ^ c) * 16777619u;
    // Closes each part with a byte that valid UTF-8 never contains, so {"ab", "c"} and {"a", "bc"}
    // hash differently.
    h = (h ^ 0xFFu) * 16777619u;
  }
  return h;
}

std::string hex8(uint32_t value) {
  static const char* digits = "0123456789abcdef";
  std::string out(8, '0');
  // Fills from the right, lowest four bits first, so 0x1a becomes "0000001a".
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 0xF];
  return out;
}

}  // namespace

// Signals the whole group, so that helpers the server started in it go too, then waits so that no
// zombie is left. Because of that wait, the last reference should be dropped without holding the
// registry's mutex.
McpServer::~McpServer() {
  std::lock_guard lock(child_mutex);
  if (child.pid() > 0) {
    child.kill_group();
    child.wait();
  }
}

// Counts 0 and 1 give no delay, then it doubles: 2 gives 1 minute, 3 gives 2, and 6 gives 1 << 4 =
// 16. From 7 on it stays at 30 minutes, and the early return also keeps the shift from
// overflowing.
std::chrono::seconds retry_delay(uint32_t count) {
  if (count <= 1) return std::chrono::seconds(0);
  constexpr std::chrono::seconds kLongest = std::chrono::minutes(30);
  if (count > 6) return kLongest;
  return std::min<std::chrono::seconds>(std::chrono::minutes(1) * (1 << (count - 2)), kLongest);
}

uint64_t next_run() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

Registry& registry() {
  // Never torn down: servers must not be ended from static destructors, after the
  // process table they use is gone. Quitting ends every child anyway.
  static Registry* instance = new Registry;
  return *instance;
}

// "/work/app/" and "/work/x/../app" both become "/work/app", while "/" stays as it is. This works
// on the text alone: symbolic links are not resolved, so two routes to one folder count as two
// projects.
std::string root_text(const fs::path& project_root) {
  fs::path normal = project_root.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal.string();
}

// Everything that affects how a server is started goes into the key, so editing an entry gives a
// new identity: prune_registry drops the old server and start_servers launches another. The root
// and name come first because the prefix searches rely on it. Quoting keeps the argument lists
// ["a, b"] and ["a", "b"] apart, and env is a sorted map, so its order in the file makes no
// difference.
std::string identity(const fs::path& project_root, const McpServerConfig& config) {
  std::string args = "[";
  for (size_t i = 0; i < config.args.size(); ++i) args += (i ? ", " : "") + quoted(config.args[i]);
  args += "]";
  std::string env = "{";
  bool first = true;
  for (const auto& [key, value] : config.env) {
    env += (first ? "" : ", ") + quoted(key) + ": " + quoted(value);
    first = false;
  }
  env += "}";
  const char nul = '\0';
  // The same entry from the user's file and from the project's starts in another folder.
  return root_text(project_root) + nul + config.name + nul + config.command + nul + args + nul +
         env + nul + (config.from_project ? "project" : "user");
}

std::string sanitize_name(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
    out += keep ? static_cast<char>(c) : '_';
    // One "_" per character: skip the continuation bytes of a multi-byte one.
    i = ::text::ceil_char_boundary(name, i + 1);
  }
  return out;
}

// Server "my fs" and tool "read" give "mcp__my_fs__read". The sanitized text is pure ASCII, so the
// cut at 64 can't split a character. Different tools can end up alike: "a.b" and "a_b" both give
// "a_b".
std::string model_name(std::string_view server, std::string_view tool) {
  std::string name = "mcp__" + sanitize_name(server) + "__" + sanitize_name(tool);
  if (name.size() > 64) name.resize(64);
  return name;
}

void make_model_names_unique(std::vector<ProjectTool>& tools) {
  // First drops tools that one server lists twice, keeping the first. The server pointer is part
  // of the key, so equal names from separate servers both stay.
  std::set<std::pair<const McpServer*, std::string>> seen;
  std::erase_if(tools, [&](const ProjectTool& t) {
    return !seen.insert({t.server.get(), t.tool.server + '\0' + t.tool.name}).second;
  });
  std::map<std::string, int> uses;
  for (const ProjectTool& t : tools) ++uses[t.tool.model_name];
  // Names used once are reserved before any new one is made, so a hashed name can't take one of
  // them.
  std::set<std::string> taken;
  for (const auto& [name, count] : uses)
    if (count == 1) taken.insert(name);
  for (ProjectTool& t : tools) {
    // Every tool in a clash is renamed, not all but the first, so which of them comes first in the
    // list doesn't decide who keeps the plain name.
    if (uses[t.tool.model_name] == 1) continue;
    // 55 characters, "_" and 8 hex digits make 64, the length model_name also keeps to.
    std::string base = t.tool.model_name.substr(0, 55);
    for (uint32_t salt = 0;; ++salt) {
      std::string candidate =
          base + "_" + hex8(stable_hash({t.tool.server, t.tool.name, std::to_string(salt)}));
      // A failed insert means the candidate is taken; the next salt gives another hash.
      if (taken.insert(candidate).second) {
        t.tool.model_name = std::move(candidate);
        break;
      }
    }
  }
}

Result<std::shared_ptr<McpServer>> launch_server(const McpServerConfig& config,
                                                 const fs::path& project_root) {
  auto program = find_program(config.command);
  if (!program) return err("Couldn't find “" + config.command + "”. Is it installed?");

  platform::SpawnOptions options;
  // The resolved path is what runs, while server->command keeps the command as configured.
  options.argv.push_back(program->string());
  options.argv.insert(options.argv.end(), config.args.begin(), config.args.end());
  // A server sees what says who and where the user is, and what its entry gives it:
  // never the keys and tokens the editor was started with.
  options.base_env = platform::basic_environment();
  options.env.assign(config.env.begin(), config.env.end());
  platform::use_tool_path(options);
  options.cwd = start_folder(config, project_root);
  // The user's own servers start in a folder that may not exist yet, and it has to be there before
  // the child can start in it. A project's servers start in the project root instead.
  if (!config.from_project) {
    if (auto made = platform::ensure_private_dir(*options.cwd); !made)
      return err("Couldn't start it: " + made.message());
  }
  options.stdin_mode = platform::StdinMode::Pipe;
  auto child = platform::spawn(options);
  if (!child) return err("Couldn't start it: " + spawn_reason(child.message()));

  auto server = std::make_shared<McpServer>();
  server->name = config.name;
  server->command = config.command;
  server->args = config.args;
  server->env = config.env;
  server->child = std::move(child).value();
  int in = server->child.take_stdin();
  int out = server->child.take_stdout();
  int errfd = server->child.take_stderr();
  server->input = std::make_shared<ServerInput>(in);
  if (in < 0) return err("No stdin");
  if (out < 0) return err("No stdout");

  // The thread shares the parts it needs but not the server itself. If it held the server,
  // dropping the last outside reference would not run the destructor that kills the child.
  auto reader =
      start_thread("mcp-" + config.name,
                   [uri = file_uri(project_root), pending = server->pending, input = server->input,
                    alive = server->alive, out] { reader_loop(uri, pending, input, alive, out); });
  // No thread took over the descriptors, so they are closed here; the child ends with the server
  // object on return.
  if (!reader) {
    ::close(out);
    if (errfd >= 0) ::close(errfd);
    return reader.error();
  }
  if (errfd >= 0) {
    auto drain = start_thread("mcp-stderr-" + config.name,
                              [errfd, tail = server->stderr_tail] { drain_stderr(errfd, tail); });
    // The reader thread already has the output descriptor, so only the error one is closed here.
    if (!drain) {
      ::close(errfd);
      return drain.error();
    }
  }
  return server;
}

// The order is the protocol's: the initialize answer, then the initialized notification, and only
// then other requests such as tools/list.
Result<void> handshake(McpServer& server, std::chrono::milliseconds limit) {
  Json params = {{"protocolVersion", "2025-06-18"},
                 {"capabilities", {{"roots", {{"listChanged", false}}}}},
                 {"clientInfo", {{"name", "orvane"}, {"version", "0.2.0"}}}};
  ORV_TRY(request(server, "initialize", std::move(params), limit));
  ORV_TRY(send(
      server,
      {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}, {"params", Json::object()}}));
  return list_tools(server, limit);
}

void prune_registry(const fs::path& project_root, const LoadedConfigs& loaded) {
  const std::string root = root_text(project_root);
  const std::string prefix = project_prefix(project_root);
  std::set<std::string> identities, names;
  for (const McpServerConfig& config : loaded.configs) {
    identities.insert(identity(project_root, config));
    names.insert(config.name);
  }
  // Servers dropped here are destroyed (killed and waited for) after the lock is let go.
  std::vector<std::shared_ptr<McpServer>> released;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Drops this project's servers whose entry is gone or changed, and those whose output has ended,
  // so that start_servers finds them missing and launches them again. Other projects' servers are
  // untouched.
  for (auto it = r.servers.begin(); it != r.servers.end();) {
    bool drop =
        owned_by(it->first, prefix) && (!identities.count(it->first) || !it->second->alive->load());
    if (!drop) {
      ++it;
      continue;
    }
    released.push_back(std::move(it->second));
    it = r.servers.erase(it);
  }
  std::erase_if(r.statuses, [&](const auto& entry) {
    return entry.first.first == root && !names.count(entry.first.second);
  });
  // Matched by identity, not by name: correcting an entry's command clears its failure count, and
  // the new version may start without delay.
  std::erase_if(r.failures, [&](const auto& entry) {
    return owned_by(entry.first, prefix) && !identities.count(entry.first);
  });
  // Has to follow the clean-up above, which would remove these rows, as names holds only runnable
  // configs.
  for (const ConfigProblem& problem : loaded.problems)
    r.statuses[{root, problem.name}] = McpStatus::failed(problem.message);
}

std::vector<McpTool> start_servers(const std::optional<fs::path>& global_file,
                                   const fs::path& project_root, const StartOptions& options) {
  LoadedConfigs loaded = load_configs(global_file, project_root, options.trust.get());
  prune_registry(project_root, loaded);
  Registry& r = registry();
  std::vector<ProjectTool> tools;
  for (const McpServerConfig& config : loaded.configs) {
    const std::string id = identity(project_root, config);
    std::shared_ptr<McpServer> server;
    {
      // Held for the lookup only. Launching and the handshake can take long, and other threads
      // need the registry meanwhile.
      std::lock_guard lock(r.mutex);
      if (auto it = r.servers.find(id); it != r.servers.end()) server = it->second;
    }
    if (!server) {
      // The status from the earlier failure stays in place, so the reason remains visible while
      // the server waits.
      if (!due_to_start(id, options)) continue;
      set_status(project_root, config.name, McpStatus::starting());
      auto launched = launch_server(config, project_root);
      if (!launched) {
        record_failure(id, options, project_root, config.name,
                       McpStatus::failed(launched.message()));
        continue;
      }
      server = std::move(launched).value();
      if (auto ready = handshake(*server, options.request_limit); !ready) {
        // Taken out first, because the text is still needed once the server is gone.
        std::shared_ptr<StderrTail> tail = server->stderr_tail;
        // Must come before the reset, or the kill would be reported as the server's own exit.
        const std::string ended = own_end(*server);
        server.reset();  // kills the process group and waits for it
        // The drain thread may still be reading what the server wrote last; the wait is bounded in
        // case something keeps the error pipe open.
        tail->wait_finished(kStderrSettle);
        record_failure(id, options, project_root, config.name,
                       McpStatus::failed(ready.message(), tail->text(), ended));
        continue;
      }
      // Another thread may have entered the same identity while this one was launching. The older
      // server is moved out here, and being declared outside the lock's scope it is destroyed only
      // after the mutex is released.
      std::shared_ptr<McpServer> replaced;
      {
        std::lock_guard lock(r.mutex);
        r.statuses[{root_text(project_root), config.name}] = McpStatus::ready(server->tools.size());
        r.failures.erase(id);
        replaced = std::exchange(r.servers[id], server);
      }
    }
    // Read without the lock, which works because the tool list is filled before the server enters
    // the registry.
    for (const McpTool& tool : server->tools) tools.push_back({tool, server});
  }
  make_model_names_unique(tools);
  std::vector<McpTool> result;
  for (ProjectTool& t : tools) result.push_back(std::move(t.tool));
  return result;
}

// Starts nothing. The shared pointers are copied under the lock and keep the servers alive while
// the list is built without it.
std::vector<ProjectTool> project_tools(const fs::path& project_root) {
  const std::string prefix = project_prefix(project_root);
  std::vector<std::shared_ptr<McpServer>> servers;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [id, server] : r.servers)
      if (owned_by(id, prefix)) servers.push_back(server);
  }
  // By name, as in start_servers, whose configs arrive in name order. make_model_names_unique
  // depends on order when it drops repeats or raises a salt, so both lists should be walked alike.
  std::stable_sort(servers.begin(), servers.end(),
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  std::vector<ProjectTool> tools;
  for (const auto& server : servers)
    for (const McpTool& tool : server->tools) tools.push_back({tool, server});
  make_model_names_unique(tools);
  return tools;
}

std::vector<std::pair<std::string, McpStatus>> status_snapshot(const fs::path& project_root) {
  const std::string root = root_text(project_root);
  std::vector<std::pair<std::string, McpStatus>> rows;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& [key, status] : r.statuses)
    if (key.first == root) rows.emplace_back(key.second, status);
  return rows;
}

// With ended "exit code 3" and an error text of "boom" followed by blank lines, the result is:
// exit code 3: “boom”. Either half may be missing, and with neither the result is empty.
std::string failure_detail(const McpStatus& status) {
  // The last line with something on it, without the spaces around it.
  std::string_view tail = status.stderr_tail;
  std::string_view line;
  while (!tail.empty()) {
    const size_t cut = tail.find_last_of('\n');
    std::string_view last =
        ::text::trim(cut == std::string_view::npos ? tail : tail.substr(cut + 1));
    if (!last.empty()) {
      line = last;
      break;
    }
    if (cut == std::string_view::npos) break;
    // Cuts off the blank last line together with its newline, so each round shortens the text and
    // the loop ends.
    tail = tail.substr(0, cut);
  }
  std::string detail = status.ended;
  if (!line.empty()) {
    if (!detail.empty()) detail += ": ";
    // Servers can write any bytes to their error stream, so they are made valid UTF-8 before being
    // shown.
    detail += "\u201c" + ::text::to_utf8_lossy(line) + "\u201d";
  }
  return detail;
}

// A record without a delay gives none, as there is no time to wait for. The time returned may
// already have passed, since nothing here starts a server.
std::optional<StartClock::time_point> next_try(const fs::path& project_root,
                                               const std::string& name) {
  std::optional<StartClock::time_point> next;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  each_failure_of(r, project_root, name, [&](auto it) {
    const std::chrono::seconds delay = retry_delay(it->second.count);
    if (delay.count() > 0) next = it->second.last + delay;
    return false;
  });
  return next;
}

// Launches nothing itself. With its failure records gone, due_to_start lets the server through on
// the next start_servers, even within the run it failed in. A status row is only changed, not
// created.
void retry_now(const fs::path& project_root, const std::string& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  each_failure_of(r, project_root, name, [](auto) { return true; });
  if (auto it = r.statuses.find({root_text(project_root), name}); it != r.statuses.end())
    it->second = McpStatus::starting();
}

std::string status_text(const McpStatus& status) {
  switch (status.state) {
    case McpStatus::State::Starting:
      return "Starting…";
    case McpStatus::State::Ready:
      return std::to_string(status.tools) + " tool" + (status.tools == 1 ? "" : "s");
    case McpStatus::State::Failed:
      return status.message;
  }
  return {};
}

}  // namespace ai::mcp
