/*
 * Keeps the known servers in one constant table and finds the one that serves a language. A lookup
 * takes two steps: the language name is matched to a server id, then the table is searched for
 * that id, so several languages can share one entry. Results point into the table itself, which
 * lives until the program exits, so callers neither own nor free them.
 */
#include "lsp/server_table.h"

namespace lsp {

const std::vector<ServerSpec>& server_table() {
  // Built on the first call and constant from then on, which keeps pointers to its entries valid.
  // A local static is initialised under the language's own locking, so first calls from several
  // threads still build it once.
  static const std::vector<ServerSpec> table = {
      {"clangd",
       "clangd",
       "Install it with: sudo apt install clangd",
       {{"clangd", {"--background-index"}}},
       std::nullopt},
      {"gopls",
       "gopls",
       "Install it with: go install golang.org/x/tools/gopls@latest",
       {{"gopls", {}}},
       "go install golang.org/x/tools/gopls@latest"},
      {"lua-language-server",
       "Lua",
       "Install lua-language-server from https://github.com/LuaLS/lua-language-server/releases "
       "and put it on your PATH.",
       {{"lua-language-server", {}}},
       std::nullopt,
       // Its configuration names a plugin script that the server runs.
       {".luarc.json", ".luarc.jsonc"}},
      {"rust-analyzer",
       "rust-analyzer",
       "Install it with: rustup component add rust-analyzer",
       {{"rust-analyzer", {}}},
       "rustup component add rust-analyzer",
       // Cargo builds and runs build scripts, proc macros and the dependencies the
       // manifests name; its configuration and the toolchain file name programs to run.
       {"Cargo.toml", "build.rs", ".cargo/", "rust-toolchain", "rust-toolchain.toml",
        "rust-analyzer.toml"}},
      {"luau-lsp",
       "Luau",
       "Install luau-lsp from https://github.com/JohnnyMorganz/luau-lsp/releases and put it on "
       "your PATH.",
       {{"luau-lsp", {"lsp"}}},
       "set -e; dir=$(mktemp -d); "
       "curl -fsSL -o \"$dir/luau-lsp.zip\" "
       "https://github.com/JohnnyMorganz/luau-lsp/releases/latest/download/luau-lsp-linux.zip; "
       "unzip -o -q \"$dir/luau-lsp.zip\" -d \"$dir\"; "
       "mkdir -p \"$HOME/.local/bin\"; "
       "mv -f \"$dir/luau-lsp\" \"$HOME/.local/bin/\"; "
       "chmod +x \"$HOME/.local/bin/luau-lsp\"; "
       "rm -rf \"$dir\""},
      {"sourcekit",
       "SourceKit",
       "It ships with the Swift toolchain.",
       {{"sourcekit-lsp", {}}},
       std::nullopt,
       // The package manifest is Swift code that the package manager runs.
       {"Package.swift", "Package@swift-*.swift"}},
      {"bash",
       "Bash",
       "Install it with: npm install -g bash-language-server",
       {{"bash-language-server", {"start"}}},
       "npm install -g bash-language-server"},
      {"python",
       "Python",
       "Install it with: npm install -g pyright",
       {{"pyright-langserver", {"--stdio"}},
        {"basedpyright-langserver", {"--stdio"}},
        {"pylsp", {}}},
       "npm install -g pyright"},
      {"typescript",
       "TypeScript",
       "Install it with: npm install -g typescript-language-server typescript",
       {{"typescript-language-server", {"--stdio"}}},
       "npm install -g typescript-language-server typescript",
       // The project's own TypeScript (its tsserver) and the plugins it loads.
       {"node_modules/"}},
  };
  return table;
}

namespace {

// Scans from the front and returns the first match, so an id used twice would hide the later
// entry.
const ServerSpec* spec_with_id(std::string_view id) {
  for (const ServerSpec& descriptor : server_table())
    if (descriptor.id == id) return &descriptor;
  return nullptr;
}

}  // namespace

// For example "JavaScript" leads to the id "typescript" and so to the same entry as "TypeScript",
// while "javascript" gives null because case counts.
const ServerSpec* server_for_language(std::string_view language_name) {
  struct Row {
    std::string_view language;
    std::string_view server_id;
  };
  // Each server_id has to repeat a table id letter for letter: with a misspelt one the language
  // would get null, just like an unknown language. A new server is reachable by language only once
  // it has a row here.
  static constexpr Row kRows[] = {
      {"C", "clangd"},
      {"C++", "clangd"},
      {"Go", "gopls"},
      {"Lua", "lua-language-server"},
      {"Rust", "rust-analyzer"},
      {"Luau", "luau-lsp"},
      {"Swift", "sourcekit"},
      {"Shell", "bash"},
      {"Python", "python"},
      {"TypeScript", "typescript"},
      {"JavaScript", "typescript"},
  };
  for (const Row& row : kRows)
    if (row.language == language_name) return spec_with_id(row.server_id);
  return nullptr;
}

}  // namespace lsp
