/*
 * Chooses the picture for a file, folder or project root row and wraps it in an image element. The
 * element builders ask the source functions, which check the user's setting, work out a built-in
 * icon name and then let the active icon theme supply a file of its own. Built-in names come from
 * constant arrays with lower-case keys, turned into hash maps on first use, so a name has to be
 * lower-cased before a lookup. The name rules return views of string literals, which stay valid
 * after the lower-cased copy is gone.
 */
#include "ui/file_icons.h"

#include "extensions/installed.h"
#include "settings/settings.h"
#include "ui/assets.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ui::file_icons {
namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;
using Pair = std::pair<std::string_view, std::string_view>;

// Whole lower-cased file names.
constexpr Pair kExactNames[] = {
    {"bun.lock", "bun-lock"},
    {"bun.lockb", "bun-lock"},
    {"cargo.toml", "cargo"},
    {"cargo.lock", "cargo-lock"},
    {"changelog", "changelog"},
    {"changelog.md", "changelog"},
    {"changes.md", "changelog"},
    {"cmakelists.txt", "cmake"},
    {"code_of_conduct.md", "code-of-conduct"},
    {"codeowners", "codeowners"},
    {".clang-format", "config"},
    {".clang-tidy", "config"},
    {"contributing.md", "contributing"},
    {"containerfile", "docker"},
    {"compose.yaml", "docker-compose"},
    {"compose.yml", "docker-compose"},
    {"docker-compose.yaml", "docker-compose"},
    {"docker-compose.yml", "docker-compose"},
    {".containerignore", "docker-ignore"},
    {".dockerignore", "docker-ignore"},
    {".editorconfig", "editorconfig"},
    {".env", "env"},
    {".envrc", "envrc"},
    {".eslintrc", "eslint"},
    {".eslintrc.js", "eslint"},
    {".eslintrc.json", "eslint"},
    {"eslint.config.js", "eslint"},
    {"eslint.config.mjs", "eslint"},
    {"aftman.toml", "foreman"},
    {"foreman.toml", "foreman"},
    {".git-blame-ignore-revs", "git"},
    {".gitattributes", "git"},
    {".gitconfig", "git"},
    {".gitignore", "git"},
    {".gitkeep", "git"},
    {".gitmodules", "git"},
    {"go.mod", "go-mod"},
    {"go.sum", "go-mod"},
    {"go.work", "go-mod"},
    {"go.work.sum", "go-mod"},
    {".justfile", "just"},
    {"justfile", "just"},
    {".luacheckrc", "lua-check"},
    {"selene.toml", "luau-check"},
    {"selene.yaml", "luau-check"},
    {"selene.yml", "luau-check"},
    {".luaurc", "luau-config"},
    {".ds_store", "macos"},
    {"gnumakefile", "makefile"},
    {"makefile", "makefile"},
    {"rakefile", "makefile"},
    {"mantle.yaml", "mantle"},
    {"mantle.yml", "mantle"},
    {"moonwave.toml", "moonwave"},
    {"flake.lock", "nix-lock"},
    {".npmignore", "npm"},
    {".npmrc", "npm"},
    {"package-lock.json", "npm-lock"},
    {".node-version", "package-json"},
    {".nvmrc", "package-json"},
    {"package.json", "package-json"},
    {"pesde.toml", "pesde"},
    {"pesde.lock", "pesde-lock"},
    {"pnpm-lock.yaml", "pnpm-lock"},
    {"poetry.lock", "poetry-lock"},
    {".prettierrc", "prettier"},
    {".prettierrc.json", "prettier"},
    {"prettier.config.js", "prettier"},
    {".python-version", "python-config"},
    {"pipfile", "python-config"},
    {"pyproject.toml", "python-config"},
    {"requirements.txt", "python-config"},
    {"setup.cfg", "python-config"},
    {"setup.py", "python-config"},
    {"readme", "readme"},
    {"rokit.toml", "rokit"},
    {"gemfile", "ruby-gem"},
    {"gemfile.lock", "ruby-gem-lock"},
    {".clippy.toml", "rust-config"},
    {".rustfmt.toml", "rust-config"},
    {"clippy.toml", "rust-config"},
    {"rust-toolchain", "rust-config"},
    {"rust-toolchain.toml", "rust-config"},
    {"rustfmt.toml", "rust-config"},
    {".stylua.toml", "stylua"},
    {"stylua.toml", "stylua"},
    {".styluaignore", "stylua-ignore"},
    {"todo", "todo"},
    {"todo.md", "todo"},
    {"todos.md", "todo"},
    {"jsconfig.json", "typescript-config"},
    {"uv.lock", "uv"},
    {"wally.lock", "wally"},
    {"wally.toml", "wally"},
    {"yarn.lock", "yarn-lock"},
};

// The text after a file name's last dot.
constexpr Pair kExtensions[] = {
    {"blend", "3d"},
    {"fbx", "3d"},
    {"glb", "3d"},
    {"gltf", "3d"},
    {"obj", "3d"},
    {"stl", "3d"},
    {"usd", "3d"},
    {"ai", "adobe-ai"},
    {"psd", "adobe-ps"},
    {"asm", "assembly"},
    {"s", "assembly"},
    {"astro", "astro"},
    {"aac", "audio"},
    {"flac", "audio"},
    {"m4a", "audio"},
    {"mp3", "audio"},
    {"ogg", "audio"},
    {"opus", "audio"},
    {"wav", "audio"},
    {"bash", "bash"},
    {"command", "bash"},
    {"fish", "bash"},
    {"sh", "bash"},
    {"zsh", "bash"},
    {"bat", "batch"},
    {"cmd", "batch"},
    {"a", "binary"},
    {"bin", "binary"},
    {"class", "binary"},
    {"dll", "binary"},
    {"dylib", "binary"},
    {"o", "binary"},
    {"so", "binary"},
    {"c", "c"},
    {"h", "c-header"},
    {"cer", "certificate"},
    {"cert", "certificate"},
    {"crt", "certificate"},
    {"pem", "certificate"},
    {"clj", "clojure"},
    {"cljc", "clojure"},
    {"cljs", "clojure"},
    {"edn", "clojure"},
    {"c++", "cpp"},
    {"cc", "cpp"},
    {"cpp", "cpp"},
    {"cxx", "cpp"},
    {"m", "cpp"},
    {"mm", "cpp"},
    {"hh", "cpp-header"},
    {"hpp", "cpp-header"},
    {"hxx", "cpp-header"},
    {"cs", "csharp"},
    {"csx", "csharp"},
    {"css", "css"},
    {"csv", "csv"},
    {"tsv", "csv"},
    {"dart", "dart"},
    {"db", "database"},
    {"sql", "database"},
    {"sqlite", "database"},
    {"sqlite3", "database"},
    {"diff", "diff"},
    {"patch", "diff"},
    {"ex", "elixir"},
    {"exs", "elixir"},
    {"heex", "elixir"},
    {"erl", "erlang"},
    {"hrl", "erlang"},
    {"appimage", "exe"},
    {"exe", "exe"},
    {"msi", "exe"},
    {"fig", "figma"},
    {"otf", "font"},
    {"ttf", "font"},
    {"woff", "font"},
    {"woff2", "font"},
    {"fs", "fsharp"},
    {"fsi", "fsharp"},
    {"fsx", "fsharp"},
    {"gleam", "gleam"},
    {"go", "go"},
    {"gql", "graphql"},
    {"graphql", "graphql"},
    {"hs", "haskell"},
    {"lhs", "haskell"},
    {"htm", "html"},
    {"html", "html"},
    {"xhtml", "html"},
    {"avif", "image"},
    {"bmp", "image"},
    {"gif", "image"},
    {"heic", "image"},
    {"icns", "image"},
    {"ico", "image"},
    {"jpeg", "image"},
    {"jpg", "image"},
    {"png", "image"},
    {"tiff", "image"},
    {"webp", "image"},
    {"java", "java"},
    {"jar", "java-jar"},
    {"cjs", "javascript"},
    {"js", "javascript"},
    {"mjs", "javascript"},
    {"jsx", "javascript-react"},
    {"json", "json"},
    {"json5", "json"},
    {"jsonc", "json"},
    {"jl", "julia"},
    {"ipynb", "jupyter"},
    {"kdl", "kdl"},
    {"asc", "key"},
    {"gpg", "key"},
    {"key", "key"},
    {"pub", "key"},
    {"kt", "kotlin"},
    {"kts", "kotlin"},
    {"bib", "latex"},
    {"cls", "latex"},
    {"sty", "latex"},
    {"tex", "latex"},
    {"less", "less"},
    {"el", "lisp"},
    {"lisp", "lisp"},
    {"lsp", "lisp"},
    {"rkt", "lisp"},
    {"scm", "lisp"},
    {"ss", "lisp"},
    {"lock", "lock"},
    {"log", "log"},
    {"lua", "lua"},
    {"luau", "luau"},
    {"markdown", "markdown"},
    {"md", "markdown"},
    {"mdx", "markdown-mdx"},
    {"mid", "midi"},
    {"midi", "midi"},
    {"ods", "ms-excel"},
    {"xls", "ms-excel"},
    {"xlsx", "ms-excel"},
    {"odp", "ms-powerpoint"},
    {"ppt", "ms-powerpoint"},
    {"pptx", "ms-powerpoint"},
    {"doc", "ms-word"},
    {"docx", "ms-word"},
    {"odt", "ms-word"},
    {"nim", "nim"},
    {"nix", "nix"},
    {"ml", "ocaml"},
    {"mli", "ocaml"},
    {"odin", "odin"},
    {"org", "org"},
    {"pdf", "pdf"},
    {"pl", "perl"},
    {"pm", "perl"},
    {"php", "php"},
    {"ps1", "powershell"},
    {"psd1", "powershell"},
    {"psm1", "powershell"},
    {"prisma", "prisma"},
    {"cfg", "properties"},
    {"conf", "properties"},
    {"config", "properties"},
    {"desktop", "properties"},
    {"ini", "properties"},
    {"properties", "properties"},
    {"proto", "proto"},
    {"py", "python"},
    {"pyi", "python"},
    {"pyw", "python"},
    {"pyc", "python-compiled"},
    {"pyd", "python-compiled"},
    {"pyo", "python-compiled"},
    {"r", "r"},
    {"rbxl", "roblox"},
    {"rbxlx", "roblox"},
    {"rbxm", "roblox"},
    {"rbxmx", "roblox"},
    {"erb", "ruby"},
    {"rb", "ruby"},
    {"ron", "rust"},
    {"rs", "rust"},
    {"sass", "sass"},
    {"scss", "sass"},
    {"sc", "scala"},
    {"scala", "scala"},
    {"frag", "shader"},
    {"glsl", "shader"},
    {"hlsl", "shader"},
    {"shader", "shader"},
    {"vert", "shader"},
    {"wgsl", "shader"},
    {"sol", "solidity"},
    {"svelte", "svelte"},
    {"svg", "svg"},
    {"swift", "swift"},
    {"tf", "terraform"},
    {"tfvars", "terraform"},
    {"rtf", "text"},
    {"txt", "text"},
    {"toml", "toml"},
    {"cts", "typescript"},
    {"mts", "typescript"},
    {"ts", "typescript"},
    {"tsx", "typescript-react"},
    {"typ", "typst"},
    {"url", "url"},
    {"webloc", "url"},
    {"sv", "verilog"},
    {"v", "verilog"},
    {"vh", "verilog"},
    {"avi", "video"},
    {"mkv", "video"},
    {"mov", "video"},
    {"mp4", "video"},
    {"webm", "video"},
    {"vim", "vim"},
    {"vue", "vue"},
    {"wasm", "web-assembly"},
    {"wat", "web-assembly"},
    {"xaml", "xaml"},
    {"plist", "xml"},
    {"xml", "xml"},
    {"xsd", "xml"},
    {"xsl", "xml"},
    {"yaml", "yaml"},
    {"yml", "yaml"},
    {"zig", "zig"},
    {"zon", "zig"},
    {"7z", "zip"},
    {"bz2", "zip"},
    {"dmg", "zip"},
    {"gz", "zip"},
    {"rar", "zip"},
    {"tar", "zip"},
    {"tgz", "zip"},
    {"xz", "zip"},
    {"zip", "zip"},
    {"zst", "zip"},
};

// Whole lower-cased folder names.
constexpr Pair kFolderNames[] = {
    {"android", "folder_android"},
    {"api", "folder_api"},
    {"apis", "folder_api"},
    {"asset", "folder_assets"},
    {"assets", "folder_assets"},
    {"media", "folder_assets"},
    {"res", "folder_assets"},
    {"resources", "folder_assets"},
    {"static", "folder_assets"},
    {"audio", "folder_audio"},
    {"music", "folder_audio"},
    {"sounds", "folder_audio"},
    {"benches", "folder_benchmark"},
    {"benchmark", "folder_benchmark"},
    {"benchmarks", "folder_benchmark"},
    {".cargo", "folder_cargo"},
    {"client", "folder_client"},
    {"clients", "folder_client"},
    {"frontend", "folder_client"},
    {"starterplayerscripts", "folder_client"},
    {"component", "folder_components"},
    {"components", "folder_components"},
    {"ui", "folder_components"},
    {"widget", "folder_components"},
    {"widgets", "folder_components"},
    {".config", "folder_config"},
    {"cfg", "folder_config"},
    {"conf", "folder_config"},
    {"config", "folder_config"},
    {"configs", "folder_config"},
    {"settings", "folder_config"},
    {"controller", "folder_controllers"},
    {"controllers", "folder_controllers"},
    {"core", "folder_core"},
    {"coverage", "folder_coverage"},
    {"database", "folder_database"},
    {"db", "folder_database"},
    {"migrations", "folder_database"},
    {"debug", "folder_debug"},
    {".devcontainer", "folder_devcontainer"},
    {".direnv", "folder_direnv"},
    {".output", "folder_dist"},
    {"bin", "folder_dist"},
    {"build", "folder_dist"},
    {"dist", "folder_dist"},
    {"obj", "folder_dist"},
    {"out", "folder_dist"},
    {"release", "folder_dist"},
    {"target", "folder_dist"},
    {"docker", "folder_docker"},
    {"doc", "folder_docs"},
    {"docs", "folder_docs"},
    {"documentation", "folder_docs"},
    {"download", "folder_download"},
    {"downloads", "folder_download"},
    {"demo", "folder_examples"},
    {"example", "folder_examples"},
    {"examples", "folder_examples"},
    {"samples", "folder_examples"},
    {"font", "folder_fonts"},
    {"fonts", "folder_fonts"},
    {".git", "folder_git"},
    {".githooks", "folder_git"},
    {"githooks", "folder_git"},
    {".github", "folder_github"},
    {".gitlab", "folder_gitlab"},
    {"hook", "folder_hooks"},
    {"hooks", "folder_hooks"},
    {".husky", "folder_husky"},
    {"icon", "folder_images"},
    {"icons", "folder_images"},
    {"image", "folder_images"},
    {"images", "folder_images"},
    {"img", "folder_images"},
    {"imgs", "folder_images"},
    {"screenshots", "folder_images"},
    {"include", "folder_include"},
    {"includes", "folder_include"},
    {".idea", "folder_intellij"},
    {"layout", "folder_layouts"},
    {"layouts", "folder_layouts"},
    {"lib", "folder_lib"},
    {"libraries", "folder_lib"},
    {"library", "folder_lib"},
    {"libs", "folder_lib"},
    {"linux", "folder_linux"},
    {"i18n", "folder_locales"},
    {"lang", "folder_locales"},
    {"locale", "folder_locales"},
    {"locales", "folder_locales"},
    {"luau", "folder_luau"},
    {".lune", "folder_lune"},
    {"lune", "folder_lune"},
    {"mac", "folder_macos"},
    {"macos", "folder_macos"},
    {"middleware", "folder_middleware"},
    {"middlewares", "folder_middleware"},
    {"__fixtures__", "folder_mocks"},
    {"__mocks__", "folder_mocks"},
    {"fixtures", "folder_mocks"},
    {"mocks", "folder_mocks"},
    {"nix", "folder_nix"},
    {"node_modules", "folder_node"},
    {"crates", "folder_packages"},
    {"package", "folder_packages"},
    {"packages", "folder_packages"},
    {"packages-dev", "folder_packages"},
    {"pkg", "folder_packages"},
    {"pkgs", "folder_packages"},
    {"vendor", "folder_packages"},
    {"extensions", "folder_plugins"},
    {"plugin", "folder_plugins"},
    {"plugins", "folder_plugins"},
    {"private", "folder_private"},
    {"public", "folder_public"},
    {"site", "folder_public"},
    {"web", "folder_public"},
    {"www", "folder_public"},
    {"roblox", "folder_roblox"},
    {"pages", "folder_routes"},
    {"router", "folder_routes"},
    {"routes", "folder_routes"},
    {"sass", "folder_sass"},
    {"scss", "folder_sass"},
    {"script", "folder_scripts"},
    {"scripts", "folder_scripts"},
    {"tools", "folder_scripts"},
    {"auth", "folder_security"},
    {"security", "folder_security"},
    {"backend", "folder_server"},
    {"server", "folder_server"},
    {"servers", "folder_server"},
    {"serverscriptservice", "folder_server"},
    {"common", "folder_shared"},
    {"replicatedstorage", "folder_shared"},
    {"share", "folder_shared"},
    {"shared", "folder_shared"},
    {"code", "folder_src"},
    {"source", "folder_src"},
    {"sources", "folder_src"},
    {"src", "folder_src"},
    {"css", "folder_styles"},
    {"style", "folder_styles"},
    {"styles", "folder_styles"},
    {"stylesheets", "folder_styles"},
    {"svg", "folder_svg"},
    {"svgs", "folder_svg"},
    {".cache", "folder_temp"},
    {".tmp", "folder_temp"},
    {"cache", "folder_temp"},
    {"temp", "folder_temp"},
    {"tmp", "folder_temp"},
    {"template", "folder_templates"},
    {"templates", "folder_templates"},
    {"__tests__", "folder_tests"},
    {"e2e", "folder_tests"},
    {"spec", "folder_tests"},
    {"specs", "folder_tests"},
    {"test", "folder_tests"},
    {"testing", "folder_tests"},
    {"tests", "folder_tests"},
    {"theme", "folder_themes"},
    {"themes", "folder_themes"},
    {"@types", "folder_types"},
    {"types", "folder_types"},
    {"typings", "folder_types"},
    {"helper", "folder_utils"},
    {"helpers", "folder_utils"},
    {"util", "folder_utils"},
    {"utilities", "folder_utils"},
    {"utils", "folder_utils"},
    {"video", "folder_video"},
    {"videos", "folder_video"},
    {"screens", "folder_views"},
    {"view", "folder_views"},
    {"views", "folder_views"},
    {".vscode", "folder_vscode"},
    {"win", "folder_windows"},
    {"windows", "folder_windows"},
    {"workflows", "folder_workflows"},
};

// Taking the array by reference lets N be deduced, so an array can grow without a count to update.
// The map copies the views but not the characters, which works because the pairs point at string
// literals. Keys must differ within one array: the map keeps one entry per key, so a repeated key
// would silently lose one of its icons.
template <std::size_t N>
Table make_table(const Pair (&pairs)[N]) {
  return Table(std::begin(pairs), std::end(pairs));
}

// Built on the first call and shared from then on; C++ runs the initialisation of a local static
// once even when threads race to it. Keys are compared exactly, so a new entry must be written in
// lower case or no name will reach it.
const Table& exact_names() {
  static const Table table = make_table(kExactNames);
  return table;
}

// Keyed without the dot: "archive.tar.gz" is looked up as "gz" and gives "zip". A key that holds a
// dot would never match, since the caller cuts after the last one.
const Table& extensions() {
  static const Table table = make_table(kExtensions);
  return table;
}

// The values are the closed names. folder_icon_source appends "_open" for an open folder, so a new
// value needs two pictures in the embedded set.
const Table& folder_names() {
  static const Table table = make_table(kFolderNames);
  return table;
}

// Works byte by byte on a copy and keeps the length. The bytes of a multi-byte UTF-8 character all
// lie outside A to Z, so non-ASCII names pass through intact, and the result does not depend on
// the locale as std::tolower would.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // 'R' is 82, so 82 - 65 + 97 gives 114, which is 'r'. The sum is an int, hence the cast.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The result is a copy of the stored view, which points at a literal and not into `key`, so a
// caller may pass a key that dies right after the call. An empty key is in none of the tables and
// gives none.
std::optional<std::string_view> lookup(const Table& table, std::string_view key) {
  const auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// The prefix and suffix rules, tried in order; each runs only for names at least as
// long as the text it tests.
std::optional<std::string_view> by_name_rules(std::string_view name) {
  const std::size_t n = name.size();
  // The bare "readme" is six bytes and comes from the exact table; this rule takes longer forms.
  // It runs before the extension lookup, so "readme.txt" gets the readme picture and not the text
  // one.
  if (n >= 7 && name.starts_with("readme")) return "readme";
  // All three words are seven bytes long, so one slice serves for the comparison. The bare word
  // matches, and so do longer names such as "license-mit".
  if (n >= 7) {
    const std::string_view head = name.substr(0, 7);
    if (head == "license" || head == "licence" || head == "copying") return "license";
  }
  // Takes ".env.local" and the like. The exact table has already settled ".env" and ".envrc",
  // which is why ".envrc" keeps its own icon although it begins with ".env".
  if (n >= 5 && name.starts_with(".env")) return "env";
  // "dockerfile" is itself ten bytes, so the bare name matches here and needs no entry in the
  // exact table.
  if (n >= 10 && name.starts_with("dockerfile")) return "docker";
  // The two tests may share a dot: "tsconfig.json" is 13 bytes, with "tsconfig." in bytes 0 to 8
  // and ".json" in bytes 8 to 12. A name with a part between, such as "tsconfig.build.json",
  // matches as well.
  if (n >= 9 && name.starts_with("tsconfig.") && name.ends_with(".json")) {
    return "typescript-config";
  }
  if (n >= 13 && name.ends_with(".project.json")) return "rojo";
  if (n >= 8 && name.starts_with("darklua.")) return "darklua";
  // Has to come before the extension lookup, which sees just "ts" after the last dot and would
  // answer "typescript" for "index.d.ts".
  if (n >= 5 && name.ends_with(".d.ts")) return "typescript-def";
  return std::nullopt;
}

// The comparison is exact and case-sensitive, so callers pass text already lower-cased. A list
// written in braces lives until the end of the calling expression, long enough for the loop.
bool is_any_of(std::string_view text, std::initializer_list<std::string_view> choices) {
  for (std::string_view choice : choices) {
    if (text == choice) return true;
  }
  return false;
}

// A test or role part before the extension ("foo.test.ts", "init.server.lua").
std::optional<std::string_view> by_compound_extension(std::string_view middle,
                                                      std::string_view ext) {
  // `middle` is the part between the last two dots: "foo.spec.luau" arrives as "spec" and "luau"
  // and gives "luau-test".
  const bool test = is_any_of(middle, {"spec", "test"});
  // This branch returns on every path, so "server" and "client" count for Lua and Luau alone;
  // "foo.server.ts" finds no rule here and gets the ordinary "typescript" icon from the extension
  // table.
  if (ext == "lua" || ext == "luau") {
    const bool luau = ext == "luau";
    if (test) return luau ? "luau-test" : "lua-test";
    if (middle == "server") return luau ? "luau-server" : "lua-server";
    if (middle == "client") return luau ? "luau-client" : "lua-client";
    return std::nullopt;
  }
  // The React extensions share the test icon: "foo.test.tsx" gives "typescript-test", although
  // "foo.tsx" gives "typescript-react".
  if (test && is_any_of(ext, {"ts", "tsx", "mts", "cts"})) return "typescript-test";
  if (test && is_any_of(ext, {"js", "jsx", "mjs", "cjs"})) return "javascript-test";
  return std::nullopt;
}

}  // namespace

// Goes from the most specific rule to the least, and the first match wins. The returned view
// points at a literal in each case, never into `lower`, which is destroyed on return; a new rule
// must keep to that.
std::string_view builtin_file_icon(std::string_view path) {
  // Cuts at the last "/", so "src/ui/Foo.test.ts" becomes "foo.test.ts". A path that ends in "/"
  // leaves an empty name, which matches nothing and comes out as the default icon. A backslash
  // does not count as a separator.
  const std::size_t slash = path.rfind('/');
  const std::string lower =
      ascii_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const std::string_view name = lower;

  // Has to come first, so that "package.json" is not taken for plain JSON or "cmakelists.txt" for
  // text.
  if (auto icon = lookup(exact_names(), name)) return *icon;
  if (auto icon = by_name_rules(name)) return *icon;
  // In "foo.test.ts" the last dot is at 8 and the one before it at 3, so `ext` is "ts" and
  // `middle` is the 8 - 3 - 1 = 4 bytes from offset 4, "test".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kDefaultFileIcon;
  // dot + 1 is at most the size, so substr cannot throw. A name that ends in a dot gives an empty
  // extension, which the table does not list.
  const std::string_view ext = name.substr(dot + 1);
  // With the dot at 0, as in ".zsh", dot - 1 would wrap to the largest size_t and rfind would find
  // the same dot again. Such a name skips the compound rules, and all that follows the dot counts
  // as the extension, here giving "bash".
  if (dot > 0) {
    const std::size_t previous = name.rfind('.', dot - 1);
    // A leading dot can be the earlier one, so ".test.ts" is treated like "foo.test.ts".
    if (previous != std::string_view::npos) {
      const std::string_view middle = name.substr(previous + 1, dot - previous - 1);
      if (auto icon = by_compound_extension(middle, ext)) return *icon;
    }
  }
  return lookup(extensions(), ext).value_or(kDefaultFileIcon);
}

std::string_view builtin_folder_icon(std::string_view name) {
  // The lower-cased temporary lives until the end of this statement, which is enough because the
  // view found points at the table's literals. The name is not split at "/": "SRC" gives
  // "folder_src", but "app/src" matches nothing and gives "folder".
  return lookup(folder_names(), ascii_lower(name)).value_or(kDefaultFolderIcon);
}

// None means that file icons are switched off, not that the file is unknown: an unknown file still
// yields a source with the default name. `builtin` is filled in whether or not a theme is active,
// so there is a picture to draw when the theme has no file for this name.
std::optional<IconSource> file_icon_source(std::string_view path) {
  if (!settings::current().file_icons) return std::nullopt;
  IconSource source{std::nullopt, std::string(builtin_file_icon(path))};
  // There may be no active theme, and an active one may come without icons, so both are tested
  // before the call.
  if (const auto theme = extensions::active_icon_theme(); theme && theme->icons) {
    // The theme gets the path as the caller gave it, in its original case and with its folders,
    // not the lower-cased file name.
    source.theme_file = theme->icons->file_icon(path, source.builtin);
  }
  return source;
}

// The open state travels in two ways: the embedded name carries it as a suffix, while the theme
// gets the closed name and the flag separately.
std::optional<IconSource> folder_icon_source(std::string_view name, bool open) {
  if (!settings::current().folder_icons) return std::nullopt;
  const std::string_view base = builtin_folder_icon(name);
  // An open "src" gives "folder_src_open" and a closed one "folder_src"; an open folder that the
  // table does not list gives "folder_open".
  IconSource source{std::nullopt, open ? std::string(base) + "_open" : std::string(base)};
  if (const auto theme = extensions::active_icon_theme(); theme && theme->icons) {
    source.theme_file = theme->icons->folder_icon(name, open, base);
  }
  return source;
}

// Takes no open flag, so the built-in picture is the open one whatever the state of the row. It
// follows the folder setting, not the file one.
std::optional<IconSource> root_icon_source() {
  if (!settings::current().folder_icons) return std::nullopt;
  IconSource source{std::nullopt, "root_open"};
  if (const auto theme = extensions::active_icon_theme(); theme && theme->icons) {
    source.theme_file = theme->icons->root_icon();
  }
  return source;
}

// An empty source is passed on as an empty result, so the caller can tell icons switched off from
// a default icon, and must test before use.
std::optional<gui::AnyElement> file_icon(std::string_view path) {
  const auto source = file_icon_source(path);
  if (!source) return std::nullopt;
  return gui::AnyElement(icon_element(source->theme_file, source->builtin));
}

std::optional<gui::AnyElement> folder_icon(std::string_view name, bool open) {
  const auto source = folder_icon_source(name, open);
  if (!source) return std::nullopt;
  return gui::AnyElement(icon_element(source->theme_file, source->builtin));
}

// No name goes in, so the built-in folder table is not consulted, unlike in folder_icon.
std::optional<gui::AnyElement> root_icon() {
  const auto source = root_icon_source();
  if (!source) return std::nullopt;
  return gui::AnyElement(icon_element(source->theme_file, source->builtin));
}

// Call on the UI thread, because embedded_image keeps its bytes in a static map without a lock. A
// theme file wins outright, and `builtin` is then ignored. Otherwise "rust" becomes
// "icons/files/rust.svg"; the joined string may be a temporary because embedded_image copies the
// path into its map. A name with no embedded entry yields an image source with empty bytes, not an
// error.
gui::Img icon_element(const std::optional<std::filesystem::path>& theme_file,
                      std::string_view builtin) {
  gui::ImageSource image = theme_file
                               ? gui::ImageSource::from_file(theme_file->string())
                               : ui::embedded_image("icons/files/" + std::string(builtin) + ".svg");
  return gui::img(std::move(image)).size(gui::rems(1)).flex_none();
}

}  // namespace ui::file_icons
