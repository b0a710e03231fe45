// Which external formatter formats a language: the candidates per language in the order
// they are tried, how each one's program is found and which arguments it gets, which
// languages go to the language server first, and what to offer when a formatter is
// missing. Pure functions of the language name and the file path, apart from looking
// for programs and reading Cargo.toml; nothing here runs a program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace format {

// One runnable formatter: it reads the document on standard input and writes the whole
// result on standard output.
struct FormatterCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path working_dir;
  // Display name, used in every message ("Formatted with {}").
  std::string_view name;
  std::string language;
  // The project the file belongs to; its paths read relative to it in messages.
  std::optional<std::filesystem::path> project_root;
};

// An offer to install (or reinstall) a formatter.
struct FormatterInstall {
  std::string command;
  std::string language;
  std::string_view formatter;
  // True when the formatter is installed but can't read the language.
  bool reinstall = false;
  bool operator==(const FormatterInstall&) const = default;
};

// The first candidate of the language whose program is found; none otherwise. A
// project's own Prettier (node_modules/.bin) is looked for from the file's folder up to
// `project_root` and never above it; without a root only the search path counts, since
// a program found in a downloaded folder must not run unasked.
std::optional<FormatterCommand> formatters_for(
    std::string_view language, const std::filesystem::path& path,
    const std::optional<std::filesystem::path>& project_root = std::nullopt);

// A formatter whose program runs what some project files hold: configuration that is
// code or names code to load, and the folders its program comes from. The entries have
// the form of `lsp::ServerSpec::executes`.
struct FormatterFiles {
  std::string_view name;
  std::vector<std::string_view> executes;
};

// One row per formatter of `formatters_for` that runs project content.
const std::vector<FormatterFiles>& formatter_files();

// True when the language server formats the language first.
bool prefers_language_server(std::string_view language);

// The install command line of the language's offered formatter; none when it has none.
std::optional<std::string> install_command(std::string_view language);

// The install offer of the language; none without an offered formatter or command.
std::optional<FormatterInstall> formatter_install(std::string_view language);

// A hint for languages whose formatter has no install command, else the install command.
std::optional<std::string> install_hint(std::string_view language);

// The Rust edition of the nearest Cargo.toml above `path`; "2021" without one.
std::string rust_edition(const std::filesystem::path& path);

}  // namespace format
