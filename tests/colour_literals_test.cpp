// The views take every colour from the theme (src/ui/theme.h) by its role: a colour
// written as a literal in ui, terminal, editor or workspace code drifts from the theme
// the day the theme changes. These tests read the tree the build was configured from.
// The data palettes (the terminal's ANSI colours, the history lanes, the completion
// kinds) are tables of 0xRRGGBB values that views pass to gui::rgb by name, so they
// are not literals in this sense; the syntax colours live below these layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers whose code draws with the theme.
constexpr std::string_view kThemedLayers[] = {"ui", "terminal", "editor", "workspace"};

// The one file allowed to spell colours out.
constexpr std::string_view kTheme = "ui/theme.h";

// A colour literal found on a line: where it starts and what it reads.
struct Literal {
  size_t column = 0;
  std::string text;
};

bool is_ident(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool starts_number(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) ++i;
  return i < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[i])) || rest[i] == '.');
}

// What follows `at` after blanks.
std::string_view after_blanks(std::string_view line, size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return line.substr(std::min(at, line.size()));
}

// The name `word` at `at` is whole: no identifier letter on either side.
bool whole_word(std::string_view line, size_t at, size_t len) {
  if (at > 0 && is_ident(line[at - 1])) return false;
  return at + len >= line.size() || !is_ident(line[at + len]);
}

// For a type name: past the variable it declares and an `=`, if any ("kTint = {…}").
std::string_view skip_declarator(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && is_ident(rest[i])) ++i;
  if (i == 0) return rest;
  rest = after_blanks(rest, i);
  return rest.starts_with('=') ? after_blanks(rest, 1) : rest;
}

// gui::white() or gui::black() given an alpha as a number, a wash spelled by hand: the
// length of `rest` up to the alpha's closing bracket, or 0.
size_t literal_alpha_follows(std::string_view rest) {
  if (!rest.starts_with("()")) return 0;
  std::string_view call = after_blanks(rest, 2);
  if (!call.starts_with('.')) return 0;
  call = after_blanks(call, 1);
  for (std::string_view name : {"with_alpha", "fade"}) {
    if (!call.starts_with(name)) continue;
    std::string_view open = after_blanks(call, name.size());
    if (!open.starts_with('(') || !starts_number(open.substr(1))) return 0;
    size_t close = open.find(')');
    return rest.size() - open.size() + (close == std::string_view::npos ? open.size() : close + 1);
  }
  return 0;
}

// The colour literals of one line of code (comments and strings already blanked): a
// colour constructor whose first argument is a number (hsla, rgb, rgba, opaque, a
// white(alpha) helper, Hsla{…} or Rgba{…}, also as a declared variable's initialiser),
// or white()/black() faded by a number.
std::vector<Literal> colour_literals(std::string_view line) {
  struct Maker {
    std::string_view name;
    std::string_view opens;  // the brackets its arguments may follow
  };
  static constexpr Maker kMakers[] = {
      {"hsla", "("},  {"rgb", "("},   {"rgba", "("},  {"opaque", "("},
      {"white", "("}, {"Hsla", "({"}, {"Rgba", "({"}, {"black", ""},
  };
  std::vector<Literal> found;
  for (const Maker& maker : kMakers) {
    for (size_t at = line.find(maker.name); at != std::string_view::npos;
         at = line.find(maker.name, at + 1)) {
      if (!whole_word(line, at, maker.name.size())) continue;
      std::string_view rest = after_blanks(line, at + maker.name.size());
      if (maker.opens.size() > 1) rest = skip_declarator(rest);
      const size_t from = static_cast<size_t>(rest.data() - line.data());
      size_t end = std::string_view::npos;
      if (size_t faded = literal_alpha_follows(rest)) {
        end = from + faded;
      } else if (!rest.empty() && maker.opens.find(rest.front()) != std::string_view::npos &&
                 starts_number(rest.substr(1))) {
        size_t close = line.find_first_of(")}", from);
        end = close == std::string_view::npos ? line.size() : close + 1;
      }
      if (end == std::string_view::npos) continue;
      found.push_back({at, std::string(line.substr(at, end - at))});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Literal& a, const Literal& b) { return a.column < b.column; });
  return found;
}

// Blanks comments and string and character literals out of `line`, carrying an open
// block comment over to the next line in `in_comment`.
std::string code_of(std::string_view line, bool& in_comment) {
  std::string out(line);
  for (size_t i = 0; i < out.size(); ++i) {
    if (in_comment) {
      if (out.compare(i, 2, "*/") == 0) {
        out[i] = out[i + 1] = ' ';
        ++i;
        in_comment = false;
      } else {
        out[i] = ' ';
      }
    } else if (out.compare(i, 2, "//") == 0) {
      out.resize(i);
    } else if (out.compare(i, 2, "/*") == 0) {
      out[i] = out[i + 1] = ' ';
      ++i;
      in_comment = true;
    } else if (out[i] == '"' || (out[i] == '\'' && (i == 0 || !is_ident(out[i - 1])))) {
      // A quote after a letter or digit is a digit separator (0x00'FF), not a literal.
      const char quote = out[i];
      for (++i; i < out.size() && out[i] != quote; ++i) {
        if (out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
        out[i] = ' ';
      }
    }
  }
  return out;
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".inc";
}

const fs::path& source_root() {
  static const fs::path root = fs::path(ORVANE_SOURCE_DIR) / "src";
  return root;
}

TEST(ColourLiterals, TheScannerTellsALiteralFromANamedColour) {
  struct Case {
    std::string_view line;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {".bg(gui::hsla(0, 0, 1, 0.07f))", {"hsla(0, 0, 1, 0.07f)"}},
      {"Hsla c = hsla(.5f, 0, 0, 1);", {"hsla(.5f, 0, 0, 1)"}},
      {".text_color(gui::rgb(0xEBEBEB))", {"rgb(0xEBEBEB)"}},
      {".bg(gui::rgba( 0xFFFFFF12 ))", {"rgba( 0xFFFFFF12 )"}},
      {"auto c = ui::uikit::opaque(0x232323);", {"opaque(0x232323)"}},
      {"return white(0.12f);", {"white(0.12f)"}},
      {"constexpr gui::Hsla kTint{0.72f, 0.35f, 0.62f, 0.28f};",
       {"Hsla kTint{0.72f, 0.35f, 0.62f, 0.28f}"}},
      {"const gui::Hsla kTint = {0, 0, 1, 0.1f};", {"Hsla kTint = {0, 0, 1, 0.1f}"}},
      {"gui::Hsla tint = ui::theme::wash; Hsla color(theme_color());", {}},
      {"gui::Hsla tint = gui::Hsla{0.72f, 0, 0, 1};", {"Hsla{0.72f, 0, 0, 1}"}},
      {"Rgba c = Rgba{1, 0, 0, 1};", {"Rgba{1, 0, 0, 1}"}},
      {"el.bg(gui::white().with_alpha(0.04f));", {"white().with_alpha(0.04f)"}},
      {"s.bg(gui::black() . fade(0.5f));", {"black() . fade(0.5f)"}},
      {".bg(gui::hsla(0, 0, 1, 0.1f)).border_color(gui::rgb(0x262625))",
       {"hsla(0, 0, 1, 0.1f)", "rgb(0x262625)"}},
      // Named colours and colours computed from names pass.
      {".bg(gui::rgb(ui::theme::hover))", {}},
      {".bg(ui::theme::wash).border_color(ui::theme::wash_strong)", {}},
      {"rgb(ui::theme::accent).with_alpha(0.2f)", {}},
      {"gui::hsla(b.h, b.s, b.l + (0.97f - b.l) * w, 1)", {}},
      {"ui::theme::wash_faint.fade(r)", {}},
      {"s.text_color(gui::white())", {}},
      {"gui::rgb(kAnsi[index])", {}},
      // Names that merely contain a maker's name pass.
      {"to_hsla(color); hover_rgb(3); white_space(1); set_white(0.5f)", {}},
  };
  for (const Case& c : cases) {
    bool in_comment = false;
    std::vector<std::string> got;
    for (const Literal& lit : colour_literals(code_of(c.line, in_comment))) got.push_back(lit.text);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

TEST(ColourLiterals, CommentsAndStringsAreNotCode) {
  struct Case {
    std::vector<std::string_view> lines;
    size_t want;
  };
  const Case cases[] = {
      {{"// was gui::hsla(0, 0, 1, 0.07f)"}, 0},
      {{"log(\"rgb(0x232323)\"); x = rgb(0x1);"}, 1},
      {{"/* rgb(0x232323)", "   hsla(0, 0, 1, 1) */ rgb(0x2)"}, 1},
      {{"char c = '\"'; rgb(0x3);"}, 1},
      {{"uint32_t m = 0x00'FF'00; rgb(0x4);"}, 1},
  };
  for (const Case& c : cases) {
    bool in_comment = false;
    size_t got = 0;
    for (std::string_view line : c.lines) got += colour_literals(code_of(line, in_comment)).size();
    EXPECT_EQ(got, c.want) << c.lines.front();
  }
}

TEST(ColourLiterals, ViewsTakeTheirColoursFromTheTheme) {
  size_t scanned = 0;
  for (std::string_view layer : kThemedLayers) {
    const fs::path folder = source_root() / layer;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && is_source(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const fs::path relative = fs::relative(file, source_root());
      if (relative.generic_string() == kTheme) continue;
      std::ifstream in(file);
      std::string text;
      bool in_comment = false;
      for (size_t number = 1; std::getline(in, text); ++number) {
        for (const Literal& lit : colour_literals(code_of(text, in_comment)))
          ADD_FAILURE() << "src/" << relative.generic_string() << ":" << number << ":"
                        << lit.column + 1 << ": the colour literal " << lit.text
                        << " belongs in src/ui/theme.h, named by its role (a wash, tint, "
                           "surface or hover)";
      }
      ++scanned;
    }
  }
  EXPECT_GT(scanned, 100u) << "the scan found too few sources to be reading the tree";
}

}  // namespace
