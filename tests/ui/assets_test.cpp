/*
 * Checks the embedded icon table: which paths it lists, how a path is looked up, and what the
 * pictures contain. The expected file and folder entries are built from two name lists and
 * compared with the table as sets, so adding or removing such an icon means changing the lists and
 * the counts together. The later tests walk the listed paths and load each picture to check its
 * size attributes and that Qt can parse it. The icon names used by the interface are then resolved
 * to paths and looked up in the same table.
 */
#include "ui/assets.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSvgRenderer>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "ui/icon.h"

namespace {

const ui::Assets kAssets;

std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> names;
  std::istringstream in{std::string(text)};
  // Splits on any white space. The lists below are adjacent literals joined by the compiler, so
  // each piece but the last needs its trailing space, or two names would run together into one.
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

// Every file-type picture the file icon rules may name.
const char* const kFileTypes =
    "3d adobe-ai adobe-ps android assembly astro audio bash batch benchmark binary bun-lock "
    "c-header c cargo-lock cargo certificate changelog clojure cmake code-of-conduct "
    "codeowners config contributing cpp-header cpp csharp css csv darklua dart database diff "
    "docker-compose docker-ignore docker editorconfig elixir env envrc erlang eslint exe figma "
    "file font foreman fsharp git gleam go-mod go graphql haskell html image java-jar java "
    "javascript-react javascript-test javascript json julia jupyter just kdl key kotlin latex "
    "less lib license lisp lock log lua-check lua-client lua-server lua-test lua luau-check "
    "luau-client luau-config luau-server luau-test luau macos makefile mantle markdown-mdx "
    "markdown midi moonwave ms-excel ms-powerpoint ms-word nim nix-lock nix npm-lock npm ocaml "
    "odin org package-json pdf perl pesde-lock pesde php pnpm-lock poetry-lock powershell "
    "prettier prisma properties proto python-compiled python-config python r readme release "
    "roblox rojo rokit root_open ruby-gem-lock ruby-gem ruby rust-config rust sass scala "
    "security shader solidity stylua-ignore stylua svelte svg swift terraform text todo toml "
    "typescript-config typescript-def typescript-react typescript-test typescript typst url uv "
    "v verilog video vim vue wally web-assembly xaml xml yaml yarn-lock zig zip";

// Each name stands for two pictures, one closed and one open. The plain folder pair has no name
// here and is added separately.
const char* const kNamedFolders =
    "android api assets audio benchmark cargo client components config controllers core "
    "coverage database debug devcontainer direnv dist docker docs download examples fonts git "
    "github gitlab hooks husky images include intellij layouts lib linux locales luau lune "
    "macos middleware mocks nix node packages plugins private public roblox routes sass "
    "scripts security server shared src styles svg temp templates tests themes types utils "
    "video views vscode windows workflows";

std::set<std::string> expected_file_entries() {
  // The total is 3 fixed entries, 167 file types and 2 * 66 folder pictures, which is the 302 that
  // the table test expects.
  std::set<std::string> paths = {"icons/files/LICENSE", "icons/files/folder.svg",
                                 "icons/files/folder_open.svg"};
  for (const auto& name : split_names(kFileTypes)) paths.insert("icons/files/" + name + ".svg");
  for (const auto& name : split_names(kNamedFolders)) {
    paths.insert("icons/files/folder_" + name + ".svg");
    paths.insert("icons/files/folder_" + name + "_open.svg");
  }
  return paths;
}

// A plain text search, not XML parsing: the attributes must be written with double quotes and
// single spaces. For "24" the view box has to read viewBox="0 0 24 24".
bool has_size_and_view_box(std::string_view svg, std::string_view size) {
  const std::string s(size);
  return svg.find("width=\"" + s + "\"") != std::string_view::npos &&
         svg.find("height=\"" + s + "\"") != std::string_view::npos &&
         svg.find("viewBox=\"0 0 " + s + " " + s + "\"") != std::string_view::npos;
}

bool renders(std::string_view svg) {
  // The length is passed along because a string view need not end in a NUL.
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  return renderer.isValid();
}

}  // namespace

TEST(AssetsTest, TableHoldsEveryPathOnceInByteOrder) {
  const auto all = kAssets.list("");
  ASSERT_EQ(all.size(), 367u);
  EXPECT_EQ(all.front(), "icons/alert_circle.svg");
  // Looks for a neighbouring pair that does not strictly rise. Equal neighbours also count, so
  // this proves the order and the absence of duplicates at once.
  EXPECT_TRUE(std::adjacent_find(all.begin(), all.end(), [](auto a, auto b) { return !(a < b); }) ==
              all.end());
  EXPECT_EQ(kAssets.list("icons/").size(), 367u);
  EXPECT_EQ(kAssets.list("icons/files/").size(), 302u);
  EXPECT_EQ(kAssets.list("icons/kinds/").size(), 11u);
}

TEST(AssetsTest, FileTypeAndFolderEntriesAreExactlyTheNamedOnes) {
  const auto listed = kAssets.list("icons/files/");
  // Copied into a set because the comparison is about membership. A difference either way fails:
  // an entry without a name in the lists, or a name without an entry.
  const std::set<std::string> got(listed.begin(), listed.end());
  EXPECT_EQ(got, expected_file_entries());
}

TEST(AssetsTest, ListIsAPlainBytePrefix) {
  const auto kinds = kAssets.list("icons/kinds/");
  const std::vector<std::string_view> expected = {
      "icons/kinds/class.svg",  "icons/kinds/constant.svg",  "icons/kinds/enum.svg",
      "icons/kinds/field.svg",  "icons/kinds/interface.svg", "icons/kinds/keyword.svg",
      "icons/kinds/method.svg", "icons/kinds/module.svg",    "icons/kinds/snippet.svg",
      "icons/kinds/text.svg",   "icons/kinds/variable.svg"};
  EXPECT_EQ(kinds, expected);

  // The prefix ends in the middle of a name, so it takes in three icons beside the directory as
  // well as its 302 entries, 305 in all. They come first because "." and "_" sort before the "s"
  // of "files".
  const auto file_prefix = kAssets.list("icons/file");
  ASSERT_EQ(file_prefix.size(), 305u);
  EXPECT_EQ(file_prefix[0], "icons/file.svg");
  EXPECT_EQ(file_prefix[1], "icons/file_plus.svg");
  EXPECT_EQ(file_prefix[2], "icons/file_text.svg");
  EXPECT_EQ(file_prefix[3], "icons/files/3d.svg");
  // "L" sorts before every lower-case letter.
  EXPECT_EQ(file_prefix[4], "icons/files/LICENSE");

  EXPECT_TRUE(kAssets.list("icons/nothing").empty());
  // Prefixes are case-sensitive.
  EXPECT_TRUE(kAssets.list("Icons/").empty());
}

TEST(AssetsTest, LoadMatchesPathsExactly) {
  const auto bot = kAssets.load("icons/bot.svg");
  ASSERT_TRUE(bot.has_value());
  EXPECT_TRUE(bot->starts_with("<svg"));
  // Near misses of real paths: other case, a leading or doubled slash, a backslash, a trailing
  // space, dot segments, no extension, and bare directories. None may be normalised into a hit.
  for (std::string_view miss :
       {"icons/Bot.svg", "/icons/bot.svg", "icons\\bot.svg", "icons/bot.svg ", "icons/./bot.svg",
        "icons/bot", "", "icons//bot.svg", "icons/files/../bot.svg", "icons/files", "icons/files/",
        "bot.svg", "icons"}) {
    EXPECT_FALSE(kAssets.load(miss).has_value()) << miss;
  }
  // Unnamed icons are reachable by path.
  EXPECT_TRUE(kAssets.load("icons/chevrons_up_down.svg").has_value());
  EXPECT_TRUE(kAssets.load("icons/file.svg").has_value());
}

TEST(AssetsTest, LoadHandsOutTheStaticBytesWithoutCopying) {
  const auto first = kAssets.load("icons/kinds/class.svg");
  const auto second = kAssets.load("icons/kinds/class.svg");
  ASSERT_TRUE(first && second);
  // Equal addresses show that both calls return views of the same bytes; comparing the contents
  // would not reveal a copy.
  EXPECT_EQ(first->data(), second->data());
}

TEST(AssetsTest, LicenceNoticeIsServedAsText) {
  const auto licence = kAssets.load("icons/files/LICENSE");
  ASSERT_TRUE(licence.has_value());
  // Looks for a phrase within the notice, so the rest of its wording can change without touching
  // this test.
  EXPECT_NE(licence->find("original work drawn for Orvane"), std::string_view::npos);
}

TEST(AssetsTest, InterfaceAndKindIconsAre24PixelStrokeMasks) {
  for (std::string_view path : kAssets.list("icons/")) {
    // The pictures under files have their own size and colours and are checked in the next test.
    // This leaves 367 - 302 = 65 icons.
    if (path.starts_with("icons/files/")) continue;
    // Dereferenced without a check, which relies on every listed path being loadable.
    const std::string_view svg = *kAssets.load(path);
    EXPECT_TRUE(has_size_and_view_box(svg, "24")) << path;
    EXPECT_NE(svg.find("fill=\"none\""), std::string_view::npos) << path;
    // The stroke colour is matched as text, so "#000000" or "black" would fail although it draws
    // the same.
    EXPECT_NE(svg.find("stroke=\"#000\""), std::string_view::npos) << path;
    EXPECT_TRUE(renders(svg)) << path;
  }
}

TEST(AssetsTest, FileAndFolderIconsAre16PixelPictures) {
  for (std::string_view path : kAssets.list("icons/files/")) {
    // Passes over the licence notice, the one entry here that is not a picture.
    if (!path.ends_with(".svg")) continue;
    const std::string_view svg = *kAssets.load(path);
    EXPECT_TRUE(has_size_and_view_box(svg, "16")) << path;
    EXPECT_TRUE(renders(svg)) << path;
  }
}

TEST(IconTest, EveryIconNameHasAnEmbeddedPicture) {
  for (std::size_t i = 0; i < ui::icon::kIconCount; ++i) {
    // The cast needs the enumerators to run from 0 to kIconCount - 1 without gaps.
    const std::string_view path = ui::icon::path(static_cast<ui::icon::IconName>(i));
    EXPECT_TRUE(kAssets.load(path).has_value()) << i << " " << path;
  }
  EXPECT_EQ(ui::icon::path(ui::icon::IconName::arrow_up), "icons/arrow_up.svg");
  EXPECT_EQ(ui::icon::path(ui::icon::IconName::grid), "icons/grid.svg");
  // Some names resolve into the kinds directory instead of directly under icons.
  EXPECT_EQ(ui::icon::path(ui::icon::IconName::method), "icons/kinds/method.svg");
  EXPECT_EQ(ui::icon::path(ui::icon::IconName::text), "icons/kinds/text.svg");
}

TEST(IconTest, ProjectGlyphsNameTheirIconsAndLogosHaveFilePictures) {
  for (const auto& [glyph, name] : ui::icon::PROJECT_GLYPHS) {
    std::string stem(glyph);
    // Glyph names use hyphens where file names use underscores: a glyph spelled "arrow-up" would
    // have to resolve to icons/arrow_up.svg. The comparison also keeps glyphs out of the kinds
    // directory.
    std::replace(stem.begin(), stem.end(), '-', '_');
    EXPECT_EQ(ui::icon::path(name), "icons/" + stem + ".svg") << glyph;
  }
  for (std::string_view logo : ui::icon::PROJECT_LOGOS) {
    // Logos are looked up as they are spelled, since file-type pictures keep the hyphens in their
    // names.
    EXPECT_TRUE(kAssets.load("icons/files/" + std::string(logo) + ".svg").has_value()) << logo;
  }
}
