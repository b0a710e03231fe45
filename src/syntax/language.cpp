/*
 * Holds a constant table of languages, with their comment marks, word lists, quotes and flags, and
 * picks one of them for a file path. The path is cut down to its last component, which is first
 * compared with a few whole names; failing that, its extension is looked up in a second table,
 * which gives a language name that is then searched for in the first. Whatever is not recognised
 * ends at entry 0, Plain Text, so a lookup has a result for any path. The tables are compile-time
 * constants: references and spans into them stay valid for the whole run and can be read from
 * several threads without a lock.
 */
#include "syntax/language.h"

#include <array>
#include <string>

#include "core/ascii.h"
#include "text/utf8.h"

namespace syntax {

namespace {

// Word lists, each in the order it is searched.
constexpr std::array<std::string_view, 38> kJavascriptKeywords{
    "async",    "await",   "break",    "case",   "catch",  "class",  "const",      "continue",
    "debugger", "default", "delete",   "do",     "else",   "export", "extends",    "finally",
    "for",      "from",    "function", "if",     "import", "in",     "instanceof", "let",
    "new",      "of",      "return",   "static", "super",  "switch", "this",       "throw",
    "try",      "typeof",  "var",      "void",   "while",  "yield"};
// The array sizes are written by hand. One word more than the size does not compile, but a size
// left too large after a word is removed compiles and leaves an empty view at the end.
constexpr std::array<std::string_view, 5> kJavascriptConstants{"true", "false", "null", "undefined",
                                                               "NaN"};
// A complete list of its own, not an addition to the JavaScript one: a word meant for both
// languages has to be entered in each.
constexpr std::array<std::string_view, 50> kTypescriptKeywords{
    "abstract", "as",       "async",      "await",   "break",   "case",       "catch",
    "class",    "const",    "continue",   "declare", "default", "delete",     "do",
    "else",     "enum",     "export",     "extends", "finally", "for",        "from",
    "function", "if",       "implements", "import",  "in",      "instanceof", "interface",
    "keyof",    "let",      "namespace",  "new",     "of",      "private",    "protected",
    "public",   "readonly", "return",     "static",  "super",   "switch",     "this",
    "throw",    "try",      "type",       "typeof",  "var",     "void",       "while",
    "yield"};
constexpr std::array<std::string_view, 5> kTypescriptConstants{"true", "false", "null", "undefined",
                                                               "NaN"};
constexpr std::array<std::string_view, 25> kGoKeywords{
    "break",  "case",        "chan", "const",   "continue", "default", "defer",
    "else",   "fallthrough", "for",  "func",    "go",       "goto",    "if",
    "import", "interface",   "map",  "package", "range",    "return",  "select",
    "struct", "switch",      "type", "var"};
constexpr std::array<std::string_view, 4> kGoConstants{"true", "false", "nil", "iota"};
// The preprocessor words are stored with their "#", so "include" alone is not in the list; a word
// has to be compared together with that sign.
constexpr std::array<std::string_view, 41> kCKeywords{
    "auto",   "break",    "case",   "char",     "const",  "continue", "default",
    "do",     "double",   "else",   "enum",     "extern", "float",    "for",
    "goto",   "if",       "inline", "int",      "long",   "register", "return",
    "short",  "signed",   "sizeof", "static",   "struct", "switch",   "typedef",
    "union",  "unsigned", "void",   "volatile", "while",  "#include", "#define",
    "#ifdef", "#ifndef",  "#endif", "#if",      "#else",  "#pragma"};
constexpr std::array<std::string_view, 5> kCConstants{"true", "false", "null", "NULL", "nullptr"};
constexpr std::array<std::string_view, 60> kCppKeywords{
    "auto",     "bool",      "break",     "case",     "catch",     "char",   "class",
    "const",    "constexpr", "continue",  "default",  "delete",    "do",     "double",
    "else",     "enum",      "explicit",  "extern",   "float",     "for",    "friend",
    "if",       "inline",    "int",       "long",     "namespace", "new",    "operator",
    "override", "private",   "protected", "public",   "return",    "short",  "signed",
    "sizeof",   "static",    "struct",    "switch",   "template",  "this",   "throw",
    "try",      "typedef",   "typename",  "union",    "unsigned",  "using",  "virtual",
    "void",     "volatile",  "while",     "#include", "#define",   "#ifdef", "#ifndef",
    "#endif",   "#if",       "#else",     "#pragma"};
constexpr std::array<std::string_view, 5> kCppConstants{"true", "false", "null", "NULL", "nullptr"};
// As with the C directives, the leading "@" or "!" is part of the word.
constexpr std::array<std::string_view, 4> kCssKeywords{"@media", "@import", "@keyframes",
                                                       "!important"};
constexpr std::array<std::string_view, 19> kLuaKeywords{
    "and", "break", "do",  "else", "elseif", "end",    "for",  "function", "goto", "if",
    "in",  "local", "not", "or",   "repeat", "return", "then", "until",    "while"};
constexpr std::array<std::string_view, 3> kLuaConstants{"true", "false", "nil"};
constexpr std::array<std::string_view, 44> kJavaKeywords{
    "abstract",  "boolean", "break", "byte",    "case",         "catch",     "char",       "class",
    "continue",  "default", "do",    "double",  "else",         "enum",      "extends",    "final",
    "finally",   "float",   "for",   "if",      "implements",   "import",    "instanceof", "int",
    "interface", "long",    "new",   "package", "private",      "protected", "public",     "return",
    "short",     "static",  "super", "switch",  "synchronized", "this",      "throw",      "throws",
    "try",       "var",     "void",  "while"};
constexpr std::array<std::string_view, 5> kJavaConstants{"true", "false", "null", "NULL",
                                                         "nullptr"};
// JSON has no keyword list at all; these three are its only words.
constexpr std::array<std::string_view, 3> kJsonConstants{"true", "false", "null"};
// The Lua words without "goto", plus "const", "continue", "export", "type" and "typeof". The lists
// are separate, so a change to one does not reach the other.
constexpr std::array<std::string_view, 23> kLuauKeywords{
    "and",    "break",  "const",    "continue", "do",     "else",  "elseif", "end",
    "export", "for",    "function", "if",       "in",     "local", "not",    "or",
    "repeat", "return", "then",     "type",     "typeof", "until", "while"};
constexpr std::array<std::string_view, 3> kLuauConstants{"true", "false", "nil"};
// The only list of type names here; the other languages leave that field at its default.
constexpr std::array<std::string_view, 9> kLuauTypes{
    "any", "boolean", "buffer", "never", "number", "string", "thread", "unknown", "vector"};
// Words stand in their exact spelling, which is why "self" and "Self" are two entries.
constexpr std::array<std::string_view, 37> kRustKeywords{
    "as",     "async", "await",  "break",  "const",  "continue", "crate", "dyn",
    "else",   "enum",  "extern", "fn",     "for",    "if",       "impl",  "in",
    "let",    "loop",  "match",  "mod",    "move",   "mut",      "pub",   "ref",
    "return", "self",  "Self",   "static", "struct", "super",    "trait", "type",
    "unsafe", "use",   "where",  "while",  "yield"};
// The last four are variants of Option and Result rather than literals; they are grouped with true
// and false all the same.
constexpr std::array<std::string_view, 6> kRustConstants{"true", "false", "None",
                                                         "Some", "Ok",    "Err"};
constexpr std::array<std::string_view, 2> kTomlConstants{"true", "false"};
// "yes" and "no" are booleans in YAML 1.1, hence their place beside true and false.
constexpr std::array<std::string_view, 5> kYamlConstants{"true", "false", "null", "yes", "no"};
// Also used for makefiles and Dockerfiles, which `language_for_path` sends to Shell by name.
constexpr std::array<std::string_view, 17> kShellKeywords{
    "case",     "do", "done", "elif",  "else",   "esac", "export", "fi",   "for",
    "function", "if", "in",   "local", "return", "then", "until",  "while"};
constexpr std::array<std::string_view, 2> kShellConstants{"true", "false"};
constexpr std::array<std::string_view, 41> kSwiftKeywords{
    "as",          "async",   "await",    "break", "case",    "catch",    "class",
    "continue",    "default", "defer",    "do",    "else",    "enum",     "extension",
    "fileprivate", "for",     "func",     "guard", "if",      "import",   "in",
    "init",        "inout",   "internal", "let",   "private", "protocol", "public",
    "repeat",      "return",  "self",     "Self",  "static",  "struct",   "switch",
    "throw",       "throws",  "try",      "var",   "where",   "while"};
constexpr std::array<std::string_view, 3> kSwiftConstants{"true", "false", "nil"};
constexpr std::array<std::string_view, 33> kPythonKeywords{
    "and",    "as",   "assert", "async",  "await",    "break", "class", "continue", "def",
    "del",    "elif", "else",   "except", "finally",  "for",   "from",  "global",   "if",
    "import", "in",   "is",     "lambda", "nonlocal", "not",   "or",    "pass",     "raise",
    "return", "self", "try",    "while",  "with",     "yield"};
// Capitalised as Python spells them, unlike the constants of the other languages that have true
// and false.
constexpr std::array<std::string_view, 3> kPythonConstants{"True", "False", "None"};

// The opening and closing marks, shared by the languages with C-style comments; HTML brings its
// own pair.
constexpr BlockComment kSlashStar{"/*", "*/"};

// Plain Text must stay first, because the lookups below return entry 0 when nothing matches. The
// other entries are found by name, so their order only shows in `all_languages`. A name is also a
// key: if it is changed here but not in `kExtensions` or `language_for_path`, those files turn
// into Plain Text without any error. Fields left out keep the defaults of `Language`, and
// designated initialisers have to follow the order in which the fields are declared. The flags
// apply to a whole language, not to a single quote character.
constexpr std::array<Language, 19> kLanguages{{
    {.name = "Plain Text"},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "JavaScript",
     .keywords = kJavascriptKeywords,
     .constants = kJavascriptConstants,
     .quotes = "\"'`",
     .multiline_strings = true},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "TypeScript",
     .keywords = kTypescriptKeywords,
     .constants = kTypescriptConstants,
     .quotes = "\"'`",
     .multiline_strings = true},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "Go",
     .keywords = kGoKeywords,
     .constants = kGoConstants,
     .quotes = "\"'`",
     .multiline_strings = true},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "C",
     .keywords = kCKeywords,
     .constants = kCConstants,
     .quotes = "\"'"},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "C++",
     .keywords = kCppKeywords,
     .constants = kCppConstants,
     .quotes = "\"'"},
    {.block_comment = kSlashStar, .name = "CSS", .keywords = kCssKeywords, .quotes = "\"'"},
    {.line_comment = "--",
     .name = "Lua",
     .keywords = kLuaKeywords,
     .constants = kLuaConstants,
     .quotes = "\"'",
     .long_brackets = true},
    {.block_comment = BlockComment{"<!--", "-->"}, .name = "HTML", .quotes = "\""},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "Java",
     .keywords = kJavaKeywords,
     .constants = kJavaConstants,
     .quotes = "\"'"},
    {.name = "JSON", .constants = kJsonConstants, .quotes = "\""},
    {.line_comment = "--",
     .name = "Luau",
     .keywords = kLuauKeywords,
     .constants = kLuauConstants,
     .types = kLuauTypes,
     .quotes = "\"'`",
     .long_brackets = true},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "Rust",
     .keywords = kRustKeywords,
     .constants = kRustConstants,
     .quotes = "\"'",
     .multiline_strings = true,
     .lifetimes_and_macros = true},
    {.line_comment = "#", .name = "TOML", .constants = kTomlConstants, .quotes = "\"'"},
    {.line_comment = "#", .name = "YAML", .constants = kYamlConstants, .quotes = "\"'"},
    {.line_comment = "#",
     .name = "Shell",
     .keywords = kShellKeywords,
     .constants = kShellConstants,
     .quotes = "\"'"},
    {.block_comment = kSlashStar,
     .line_comment = "//",
     .name = "Swift",
     .keywords = kSwiftKeywords,
     .constants = kSwiftConstants,
     .quotes = "\""},
    {.line_comment = "#",
     .name = "Python",
     .keywords = kPythonKeywords,
     .constants = kPythonConstants,
     .quotes = "\"'"},
    {.name = "Markdown", .quotes = "`", .markdown = true},
}};

// Walks the table and compares names exactly, case included: "Shell" is found, "shell" is not. The
// result refers to the table entry itself, so nothing is copied.
const Language& named(std::string_view name) {
  for (const Language& l : kLanguages)
    if (l.name == name) return l;
  // An unknown name is not reported as an error; it yields Plain Text.
  return kLanguages[0];
}

// Extensions by language, compared after ASCII lower-casing.
struct ExtensionRule {
  // Without the dot and in lower case: only the path's side is lower-cased before the comparison,
  // so a rule with a capital would never match.
  std::string_view extension;
  // Has to equal the `name` of an entry in `kLanguages`, letter for letter.
  std::string_view language;
};

// Whole extensions are compared, so the order matters only if one were listed twice, when the
// first would win. Some formats borrow a related language: Kotlin uses Java, SCSS and Less use
// CSS, XML and SVG use HTML, and "lock" is read as TOML. A plain "h" counts as C, while "hh",
// "hpp" and "hxx" count as C++.
constexpr std::array<ExtensionRule, 47> kExtensions{{
    {"c", "C"},
    {"h", "C"},
    {"m", "C++"},
    {"cc", "C++"},
    {"hh", "C++"},
    {"mm", "C++"},
    {"cpp", "C++"},
    {"cxx", "C++"},
    {"hpp", "C++"},
    {"hxx", "C++"},
    {"rs", "Rust"},
    {"js", "JavaScript"},
    {"jsx", "JavaScript"},
    {"mjs", "JavaScript"},
    {"cjs", "JavaScript"},
    {"ts", "TypeScript"},
    {"tsx", "TypeScript"},
    {"mts", "TypeScript"},
    {"cts", "TypeScript"},
    {"py", "Python"},
    {"pyi", "Python"},
    {"go", "Go"},
    {"kt", "Java"},
    {"kts", "Java"},
    {"java", "Java"},
    {"sh", "Shell"},
    {"zsh", "Shell"},
    {"bash", "Shell"},
    {"fish", "Shell"},
    {"md", "Markdown"},
    {"markdown", "Markdown"},
    {"lua", "Lua"},
    {"luau", "Luau"},
    {"json", "JSON"},
    {"jsonc", "JSON"},
    {"toml", "TOML"},
    {"lock", "TOML"},
    {"yml", "YAML"},
    {"yaml", "YAML"},
    {"css", "CSS"},
    {"scss", "CSS"},
    {"less", "CSS"},
    {"htm", "HTML"},
    {"html", "HTML"},
    {"xml", "HTML"},
    {"svg", "HTML"},
    {"swift", "Swift"},
}};

// The last component of the path, trailing separators ignored; none for "." and "..".
std::optional<std::string_view> file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // By now "src/main.rs/" has become "src/main.rs". A path of just "/" keeps its one character,
  // since the loop stops at size 1.
  std::size_t slash = path.rfind('/');
  // Without a slash the whole path is the name; for "/" the part after the slash is empty.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The empty case covers both an empty path and "/".
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // A view into the caller's text, not a copy: it must not outlive the path it was cut from.
  return name;
}

// The text after the last "."; none when the only "." is the first character.
std::optional<std::string_view> extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".bashrc" has none, while ".config.json"
  // has "json".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the last part counts, so "archive.tar.gz" gives "gz". A name that ends in a dot gives an
  // empty extension rather than none, and that matches no rule.
  return name.substr(dot + 1);
}

}  // namespace

// In table order, so Plain Text comes first. The span covers static data and can be kept.
std::span<const Language> all_languages() {
  return kLanguages;
}

// Decides from the path's text alone; the file is not opened and need not exist. Whole names go
// first because names such as "Makefile" and ".bashrc" have no extension to go by.
const Language& language_for_path(const std::filesystem::path& path) {
  // `native()` returns a reference to the string inside `path`, so the views taken from it hold
  // until this function returns.
  std::optional<std::string_view> name = file_name(path.native());
  if (!name) return kLanguages[0];
  // Invalid UTF-8 only skips the whole-name checks. The extension is judged separately below, so a
  // name with a broken byte before ".rs" is still Rust.
  if (text::is_valid_utf8(*name)) {
    // Compared with case: "makefile" does not match, has no extension either, and ends as Plain
    // Text.
    if (*name == ".zshrc" || *name == ".bashrc" || *name == "Makefile" || *name == "Dockerfile")
      return named("Shell");
    // This one ignores ASCII case, unlike the names above.
    if (core::ascii_lower(*name) == ".luaurc") return named("JSON");
  }
  std::optional<std::string_view> ext = extension(*name);
  // Reached with no extension, as in "README", or with one that is not valid UTF-8.
  if (!ext || !text::is_valid_utf8(*ext)) return kLanguages[0];
  // Lets "Main.CPP" find the rule for "cpp". Only ASCII letters are changed.
  std::string lower = core::ascii_lower(*ext);
  // The whole extension has to match, so "json" does not catch "jsonc", which has a rule of its
  // own.
  for (const ExtensionRule& rule : kExtensions)
    if (rule.extension.size() == lower.size() && rule.extension == lower)
      return named(rule.language);
  // An extension without a rule, such as "txt", is Plain Text.
  return kLanguages[0];
}

}  // namespace syntax
