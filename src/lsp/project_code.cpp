/*
 * Decides what settings a language server starts with, depending on whether the project holds code
 * the server would run and whether the user has agreed to that. settings_for ties it together:
 * project_code describes the code, the installed ServerTrust answers for it, and
 * untrusted_settings supplies the restricted set otherwise. The settings then serve twice, in the
 * initialize request and in configuration_item's answers to the server. The ServerTrust object is
 * shared by the whole process behind a mutex.
 */
#include "lsp/project_code.h"

#include <mutex>
#include <system_error>

#include "platform/fs.h"
#include "platform/tool_lookup.h"

namespace lsp {

namespace fs = std::filesystem;

namespace {

// The project's own TypeScript, where typescript-language-server looks for it first.
fs::path projects_tsserver(const fs::path& root) {
  return root / "node_modules" / "typescript" / "lib" / "tsserver.js";
}

bool is_file(const fs::path& path) {
  // With an error code, a missing or unreachable path gives false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A TypeScript file is bound by its content: an update of the package asks again. Past
// this it is bound by its size alone.
constexpr size_t kMaxBoundBytes = size_t{64} << 20;

std::optional<ProjectCode> typescript_code(const fs::path& root) {
  const fs::path own = projects_tsserver(root);
  if (!is_file(own)) return std::nullopt;
  // A failed read doesn't hide the code: the entry is still made, with the fixed word "unreadable"
  // as its content, so the question is still asked.
  Result<std::string> content = platform::read_file(own, kMaxBoundBytes);
  return ProjectCode{{"the project's own TypeScript, " + own.string()},
                     "the TypeScript installed on your computer serves the project",
                     own,
                     content ? std::move(content).value() : "unreadable"};
}

std::optional<ProjectCode> cargo_code(const fs::path& root) {
  if (!is_file(root / "Cargo.toml")) return std::nullopt;
  // The content is a fixed text and not the manifest's, so an edit of Cargo.toml leaves the answer
  // in force.
  return ProjectCode{{"the build scripts (build.rs) of its Cargo packages and their dependencies",
                      "their procedural macros", "cargo check after each save"},
                     "it builds and runs none of them, so what they generate is unknown to it",
                     root / "Cargo.toml",
                     "build scripts, proc macros, check on save"};
}

// Guards the slot below; both functions that reach the slot hold it.
std::mutex trust_mutex;
std::shared_ptr<ServerTrust>& trust_slot() {
  static std::shared_ptr<ServerTrust> trust;
  return trust;
}

}  // namespace

std::optional<ProjectCode> project_code(const ServerSpec& spec, const fs::path& root) {
  if (spec.id == "typescript") return typescript_code(root);
  if (spec.id == "rust-analyzer") return cargo_code(root);
  return std::nullopt;
}

std::optional<fs::path> users_tsserver() {
  // Tries "tsserver" first. A program that isn't found, has a link that can't be resolved or has
  // no lib/tsserver.js beside it moves the search to the next name.
  for (const char* program : {"tsserver", "tsc"}) {
    std::optional<fs::path> found = platform::find_executable(program);
    if (!found) continue;
    std::error_code ec;
    // <package>/bin/<program>, reached through the link npm puts on the search path.
    const fs::path real = fs::canonical(*found, ec);
    if (ec) continue;
    // Going up twice leaves the package directory: /usr/lib/node_modules/typescript/bin/tsc leads
    // to /usr/lib/node_modules/typescript/lib/tsserver.js.
    const fs::path tsserver = real.parent_path().parent_path() / "lib" / "tsserver.js";
    if (is_file(tsserver)) return tsserver;
  }
  return std::nullopt;
}

ServerSettings untrusted_settings(const ServerSpec& spec) {
  ServerSettings settings;
  if (spec.id == "typescript") {
    std::optional<fs::path> tsserver = users_tsserver();
    if (!tsserver) {
      // spawn_program checks this before it spawns anything, so with a failure set the server
      // isn't started at all.
      settings.failure =
          "TypeScript isn't installed for you, and the project's own isn't trusted. Install it "
          "with: npm install -g typescript";
      return settings;
    }
    settings.initialization_options = {{"tsserver", {{"path", tsserver->string()}}}};
  } else if (spec.id == "rust-analyzer") {
    Json off = Json::object();
    off["cargo"] = {{"buildScripts", {{"enable", false}}}};
    off["procMacro"] = {{"enable", false}};
    off["checkOnSave"] = false;
    // The same object is sent at startup and returned for the "rust-analyzer" section, so a server
    // that asks for its configuration later doesn't get a different answer.
    settings.initialization_options = off;
    settings.section = "rust-analyzer";
    settings.configuration = off;
  }
  return settings;
}

void install_server_trust(std::shared_ptr<ServerTrust> trust) {
  std::lock_guard<std::mutex> hold(trust_mutex);
  trust_slot() = std::move(trust);
}

std::shared_ptr<ServerTrust> installed_server_trust() {
  // Returns a shared copy, so the object outlives a replacement during its use and the lock isn't
  // held while trusted() waits for an answer.
  std::lock_guard<std::mutex> hold(trust_mutex);
  return trust_slot();
}

ServerSettings settings_for(const ServerSpec& spec, const fs::path& root) {
  std::optional<ProjectCode> code = project_code(spec, root);
  if (code) {
    std::shared_ptr<ServerTrust> trust = installed_server_trust();
    // Empty settings leave the server its defaults: no options are sent and each configuration
    // item is answered with null.
    if (trust && trust->trusted(spec, root, *code)) return ServerSettings{};
  }
  // Where the project has nothing of its own to run, the same settings keep it so.
  return untrusted_settings(spec);
}

Json configuration_item(const ServerSettings& settings, const Json& item) {
  const Json& section = member(item, "section");
  if (settings.section.empty() || !section.is_string()) return nullptr;
  std::string asked = section.get<std::string>();
  // The dot is part of the test, so a longer name that merely begins with the section's doesn't
  // match.
  if (asked != settings.section && !asked.starts_with(settings.section + ".")) return nullptr;
  const Json* value = &settings.configuration;
  asked.erase(0, settings.section.size());
  // Walks one name per turn. For "rust-analyzer.cargo.buildScripts" the rest is
  // ".cargo.buildScripts"; the first turn goes to "cargo", the second to "buildScripts", giving
  // {"enable": false}. A name that isn't there ends the walk and the answer is null.
  while (!asked.empty() && value) {
    asked.erase(0, 1);  // the dot
    const std::string name = asked.substr(0, asked.find('.'));
    asked.erase(0, name.size());
    value = value->is_object() && value->contains(name) ? &(*value)[name] : nullptr;
  }
  return value ? *value : Json();
}

}  // namespace lsp
