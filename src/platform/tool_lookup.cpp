/*
 * Finds programs by walking an ordered list of folders: PATH first, then either the folders of an
 * override or those gathered from the home folder, the login shell's PATH and fixed locations.
 * Asking the login shell means running it, so that part is computed once and kept for the process.
 * The same list serves direct lookups and the PATH value given to a spawned command, which keeps
 * their order alike. A folder already listed isn't added again, so its earlier position counts.
 */
#include "platform/tool_lookup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

using std::filesystem::path;

std::vector<path> split_path_list(std::string_view value) {
  std::vector<path> entries;
  size_t start = 0;
  for (;;) {
    size_t end = value.find(':', start);
    // For the last entry `end` is npos, and the oversized length makes substr take the rest. Empty
    // pieces are kept: "/a::/b" gives "/a", "" and "/b".
    entries.emplace_back(std::string(value.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return entries;
}

std::optional<path> user_home() {
  const char* home = std::getenv("HOME");
  if (home && *home) return path(home);
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return path(pw->pw_dir);
  return std::nullopt;
}

}  // namespace

std::string user_shell() {
  const char* shell = std::getenv("SHELL");
  if (shell && *shell) return shell;
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) return pw->pw_shell;
  return "";
}

std::vector<path> login_shell_path(const std::string& shell) {
  if (shell.empty()) return {};
  SpawnOptions o;
  // Startup files may print text of their own; the newline printed first puts PATH on a line by
  // itself, and only what follows the last newline is read.
  o.argv = {shell, "-lc", "printf '\\n%s' \"$PATH\""};
  RunOptions ro;
  ro.timeout = std::chrono::seconds(3);
  auto out = run(o, ro);
  // A shell that can't be run, times out or fails adds no folders, and the lookup goes on with the
  // others.
  if (!out.ok() || out->timed_out || !out->status.success()) return {};
  std::string_view text = out->out;
  size_t nl = text.rfind('\n');
  if (nl != std::string_view::npos) text = text.substr(nl + 1);
  if (text.empty()) return {};
  std::vector<path> entries;
  for (auto& entry : split_path_list(text))
    if (!entry.empty()) entries.push_back(entry);
  return entries;
}

namespace {

// Works on the text alone: "/usr//bin/./" gives "/", "usr" and "bin". ".." is kept and links
// aren't resolved, so two spellings through a link count as different folders.
std::vector<std::string> components(const path& p) {
  std::vector<std::string> parts;
  std::string s = p.string();
  if (!s.empty() && s[0] == '/') parts.push_back("/");
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    std::string piece = s.substr(start, end - start);
    if (!piece.empty() && piece != ".") parts.push_back(piece);
    start = end + 1;
  }
  return parts;
}

void add_unique(std::vector<path>& list, const path& folder) {
  for (const path& p : list)
    if (same_folder(p, folder)) return;
  list.push_back(folder);
}

bool is_executable_file(const path& p) {
  struct stat st;
  // The mode bits tell that somebody may execute the file; access tells whether our own user may.
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
         ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

bool same_folder(const path& a, const path& b) {
  return components(a) == components(b);
}

// The first call runs the login shell and may wait for its timeout; threads that call meanwhile
// block until the list is ready.
const std::vector<path>& extra_search_folders() {
  // Never destroyed: background jobs that outlive main still look tools up during exit.
  static const std::vector<path>& folders = *new std::vector<path>([] {
    std::vector<path> list;
    if (auto home = user_home()) {
      for (const char* rel : {".local/bin", ".cargo/bin", "go/bin", ".npm-global/bin"})
        add_unique(list, *home / rel);
    }
    add_unique(list, "/usr/local/bin");
    for (const path& p : login_shell_path(user_shell())) add_unique(list, p);
    return list;
  }());
  return folders;
}

namespace {

// Set by tests only; lookups read it from any thread.
struct ToolFoldersOverride {
  std::mutex mutex;
  std::optional<std::vector<path>> folders;
};

ToolFoldersOverride& tool_folders_override() {
  // Never destroyed, as the extra folders: lookups may run during exit.
  static ToolFoldersOverride& held = *new ToolFoldersOverride;
  return held;
}

std::optional<std::vector<path>> overridden_tool_folders() {
  ToolFoldersOverride& o = tool_folders_override();
  std::lock_guard lock(o.mutex);
  // Copied out under the lock, so callers walk the list without holding it.
  return o.folders;
}

}  // namespace

void set_tool_folders(std::optional<std::vector<path>> folders) {
  ToolFoldersOverride& o = tool_folders_override();
  std::lock_guard lock(o.mutex);
  o.folders = std::move(folders);
}

std::vector<path> extended_search_path() {
  std::vector<path> list;
  // PATH is taken as it stands, with its duplicates and empty entries; only the folders added
  // later are checked for repeats.
  if (const char* env = std::getenv("PATH")) list = split_path_list(env);
  if (auto folders = overridden_tool_folders()) {
    // An override replaces the added folders but not PATH, whose entries still come first.
    for (const path& p : *folders) add_unique(list, p);
    return list;
  }
  for (const path& p : extra_search_folders()) add_unique(list, p);
  if (auto home = user_home()) {
    for (const char* rel : {".cargo/bin", ".local/bin", "go/bin", ".npm-global/bin", ".bun/bin",
                            ".aftman/bin", ".rokit/bin", ".foreman/bin"})
      add_unique(list, *home / rel);
  }
  for (const char* fixed : {"/opt/homebrew/bin", "/opt/homebrew/opt/llvm/bin", "/usr/local/bin",
                            "/usr/bin", "/Library/Developer/CommandLineTools/usr/bin"})
    add_unique(list, fixed);
  return list;
}

std::vector<path> executable_candidates(const path& folder, std::string_view name) {
  if (name.empty()) return {};
  // An empty PATH entry means the current folder, as the shell reads it.
  return {folder.empty() ? path(name) : folder / path(name)};
}

// An absolute `name` replaces the folder when joined to it, so the first candidate is then that
// very file.
std::optional<path> find_executable(std::string_view name) {
  for (const path& folder : extended_search_path())
    for (const path& candidate : executable_candidates(folder, name))
      if (is_executable_file(candidate)) return candidate;
  return std::nullopt;
}

std::string extended_path_env() {
  std::string value;
  // Testing `value` for emptiness wouldn't do: an empty first entry must still be followed by a
  // ":", so that "" and "/bin" give ":/bin" and the current folder stays in the search.
  bool first = true;
  for (const path& p : extended_search_path()) {
    const std::string& s = p.native();
    if (s.find(':') != std::string::npos) continue;  // PATH has no way to quote a ":"
    if (!first) value += ':';
    value += s;
    first = false;
  }
  return value;
}

void use_tool_path(SpawnOptions& options) {
  // Earlier PATH entries go first, so exactly one is left whatever the caller had set.
  std::erase_if(options.env, [](const auto& kv) { return kv.first == "PATH"; });
  options.env.emplace_back("PATH", extended_path_env());
}

const CommandShell& command_shell() {
  static const CommandShell shell{"/bin/sh", {"-c"}};
  return shell;
}

}  // namespace platform
