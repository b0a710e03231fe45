/*
 * Maps a language name and a file path to the external formatter command to run, and separately to
 * the command that would install one. formatters_for walks the rows built by candidates and takes
 * the first whose program was found. The Prettier row tries the project's node_modules before the
 * general lookup, and the rustfmt row reads its edition from Cargo.toml. The install functions
 * draw on offer_for, a fixed table that doesn't check what is installed. Nothing here remembers an
 * earlier lookup, so each call searches again.
 */
#include "format/table.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "core/split.h"
#include "platform/fs.h"
#include "platform/tool_lookup.h"
#include "text/unicode.h"

namespace format {

namespace fs = std::filesystem;

namespace {

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_prettier_language(std::string_view language) {
  return is_one_of(language,
                   {"CSS", "HTML", "JSON", "YAML", "Markdown", "JavaScript", "TypeScript"});
}

std::string path_text(const fs::path& path) {
  return path.string();
}

std::string file_name_text(const fs::path& path) {
  return path.has_filename() ? path.filename().string() : path.string();
}

// The error_code overload doesn't throw: a missing or unreadable path simply counts as no file.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Compares whole components, not text, so "/work/app2" isn't inside "/work/app". Normalising first
// resolves "..", which keeps "/work/app/../other" out as well. The check is lexical only: symbolic
// links aren't followed, and a relative folder doesn't match an absolute root.
bool is_inside_or_equal(const fs::path& folder, const fs::path& root) {
  auto f = folder.lexically_normal(), r = root.lexically_normal();
  auto fi = f.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
    if (ri->empty()) continue;  // a trailing separator
    if (fi == f.end() || *fi != *ri) return false;
  }
  return true;
}

// The nearest node_modules/.bin/prettier from the file's folder up to the project root.
std::optional<fs::path> project_prettier(const fs::path& path,
                                         const std::optional<fs::path>& project_root) {
  if (!project_root) return std::nullopt;
  for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (!is_inside_or_equal(folder, *project_root)) break;
    fs::path candidate = folder / "node_modules" / ".bin" / "prettier";
    if (is_file(candidate)) return candidate;
    // A relative path shrinks to an empty one and ends the loop, but the parent of "/" is "/"
    // again, so the walk would never end without this break.
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

// One candidate row: its display name, program and arguments.
struct Candidate {
  // Views a string literal, so formatters_for can pass it on after the row itself is gone.
  std::string_view name;
  // Empty when the program wasn't found; such a row is still returned, and formatters_for skips
  // it.
  std::optional<fs::path> program;
  std::vector<std::string> args;
};

// Gives at most one row per language, and an empty list for a language it doesn't know. The path
// in the arguments only tells the tool which file the text belongs to, since the text itself comes
// on standard input.
std::vector<Candidate> candidates(std::string_view language, const fs::path& path,
                                  const std::optional<fs::path>& root) {
  const std::string p = path_text(path);
  auto find = [](std::string_view program) { return platform::find_executable(program); };
  if (is_one_of(language, {"C", "C++"}))
    return {{"clang-format", find("clang-format"), {"--assume-filename=" + p}}};
  if (is_prettier_language(language)) {
    auto program = project_prettier(path, root);
    // The general lookup runs only after the walk through node_modules has found nothing.
    if (!program) program = find("prettier");
    return {{"Prettier", program, {"--stdin-filepath", p}}};
  }
  if (language == "Go") return {{"gofmt", find("gofmt"), {}}};
  if (language == "Java") return {{"google-java-format", find("google-java-format"), {"-"}}};
  if (language == "Lua") return {{"StyLua", find("stylua"), {"--stdin-filepath", p, "-"}}};
  if (language == "Luau")
    return {{"StyLua", find("stylua"), {"--stdin-filepath", p, "--syntax", "Luau", "-"}}};
  if (language == "Python") {
    // Black is looked up only when Ruff is missing.
    if (auto ruff = find("ruff")) return {{"Ruff", ruff, {"format", "--stdin-filename", p, "-"}}};
    return {{"Black", find("black"), {"-q", "--stdin-filename", p, "-"}}};
  }
  // Called directly, rustfmt doesn't read the edition from Cargo.toml and would assume 2015, so it
  // is looked up and passed here.
  if (language == "Rust")
    return {{"rustfmt", find("rustfmt"), {"--edition", rust_edition(path), "--emit", "stdout"}}};
  // The bare file name fits the working directory, which formatters_for sets to the file's own
  // folder.
  if (language == "Shell") return {{"shfmt", find("shfmt"), {"--filename", file_name_text(path)}}};
  if (language == "Swift") return {{"swift-format", find("swift-format"), {}}};
  if (language == "TOML") return {{"Taplo", find("taplo"), {"fmt", "-"}}};
  return {};
}

}  // namespace

// Beside the candidates above: a formatter added there that loads project content adds
// its row here.
const std::vector<FormatterFiles>& formatter_files() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The names are spelled as in the rows of candidates, and a renamed formatter has to
  // change in both places.
  static const std::vector<FormatterFiles> rows = {
      // The project's own Prettier and its plugins come from node_modules; every form of
      // its configuration (package.json's "prettier" key too) can name plugins to load,
      // and the .js, .cjs, .mjs and .ts forms are code.
      {"Prettier",
       {"node_modules/", ".prettierrc", ".prettierrc.*", "prettier.config.*", "package.json",
        "package.yaml"}},
      // rustup runs the toolchain the project's toolchain file names, by path too.
      {"rustfmt", {"rust-toolchain", "rust-toolchain.toml"}},
  };
  return rows;
}

namespace {

// Reads one line by itself, without parsing TOML. For edition = "2018" the 7 letters of the key
// go, then the "=", then the quotes, which leaves 2018. A line such as edition.workspace = true
// stops at the check for "=", because a dot follows the key.
std::optional<std::string> edition_of_line(std::string_view line) {
  line = text::trim(line);
  if (!line.starts_with("edition")) return std::nullopt;
  std::string_view rest = text::trim(line.substr(7));
  if (!rest.starts_with("=")) return std::nullopt;
  rest = text::trim(rest.substr(1));
  while (rest.starts_with('"')) rest.remove_prefix(1);
  while (rest.ends_with('"')) rest.remove_suffix(1);
  // Only digits get through, so the value placed on rustfmt's command line is a plain number.
  if (rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::string(rest);
}

}  // namespace

// The nearest Cargo.toml settles the answer: if it can't be read or no line yields an edition, the
// result is "2021" and the walk doesn't go on to a parent folder. Unlike the search for Prettier,
// this walk isn't bounded by the project root.
std::string rust_edition(const fs::path& path) {
  for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    const fs::path cargo = folder / "Cargo.toml";
    if (is_file(cargo)) {
      auto text = platform::read_file(cargo);
      if (!text) return "2021";
      for (std::string_view line : core::split_lines(*text))
        if (auto edition = edition_of_line(line)) return *edition;
      return "2021";
    }
    if (folder == folder.parent_path()) break;
  }
  return "2021";
}

std::optional<FormatterCommand> formatters_for(std::string_view language, const fs::path& path,
                                               const std::optional<fs::path>& project_root) {
  // A bare name such as "main.c" has no parent path, so "." stands in for the empty folder.
  fs::path working_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (Candidate& c : candidates(language, path, project_root)) {
    if (!c.program) continue;
    // The list from candidates lives until the loop ends, and the function returns at once, so the
    // program and arguments can be moved out of the row.
    return FormatterCommand{std::move(*c.program), std::move(c.args), working_dir, c.name,
                            std::string(language), project_root};
  }
  return std::nullopt;
}

// The list names the languages that don't go to the server first, so a language missing from it,
// even an unknown one, gives true. Go, Rust and Shell, for example, give true although candidates
// has a row for them.
bool prefers_language_server(std::string_view language) {
  return !is_one_of(language, {"C", "C++", "CSS", "HTML", "JSON", "YAML", "Lua", "Luau", "Python",
                               "Markdown", "JavaScript", "TypeScript"});
}

namespace {

// The offered formatter and its install command.
std::optional<std::pair<std::string_view, std::string_view>> offer_for(std::string_view language) {
  using Offer = std::pair<std::string_view, std::string_view>;
  if (is_prettier_language(language)) return Offer{"Prettier", "npm install -g prettier"};
  // The luau feature has to be built in because candidates passes "--syntax Luau", and --force
  // lets cargo replace a StyLua that is already installed.
  if (is_one_of(language, {"Lua", "Luau"}))
    return Offer{"StyLua", "cargo install stylua --locked --force --features luau,lua54,luajit"};
  // Only Ruff is offered, though candidates also accepts an installed Black.
  if (language == "Python") return Offer{"Ruff", "pip3 install --user ruff"};
  if (language == "Rust") return Offer{"rustfmt", "rustup component add rustfmt"};
  if (language == "Shell") return Offer{"shfmt", "go install mvdan.cc/sh/v3/cmd/shfmt@latest"};
  if (language == "TOML") return Offer{"Taplo", "cargo install taplo-cli --locked"};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> install_command(std::string_view language) {
  if (auto offer = offer_for(language)) return std::string(offer->second);
  return std::nullopt;
}

std::optional<FormatterInstall> formatter_install(std::string_view language) {
  auto offer = offer_for(language);
  if (!offer) return std::nullopt;
  // The last value is reinstall; it is false here because nothing in this function checks what is
  // installed.
  return FormatterInstall{std::string(offer->second), std::string(language), offer->first, false};
}

// The texts for C, C++, Go, Java and Swift are prose to show, not commands to run. These languages
// have a row in candidates but none in offer_for; the rest fall through to a real command line or
// to none.
std::optional<std::string> install_hint(std::string_view language) {
  if (is_one_of(language, {"C", "C++"})) return "install clang-format";
  if (language == "Go") return "it ships with Go (gofmt)";
  if (language == "Java") return "install google-java-format";
  if (language == "Swift") return "install swift-format";
  return install_command(language);
}

}  // namespace format
