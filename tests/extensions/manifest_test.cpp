// Reading extension.toml: defaults, the id rule, and the reader's messages.
#include <gtest/gtest.h>

#include <fstream>

#include "extensions/manifest.h"
#include "support/temp_dir.h"

namespace {

using test_support::TempDir;

// Writes the text as the extension.toml of a new temporary folder and has read_manifest read that
// folder, so each test states its manifest as a string and checks the fields or the message that
// come back. The file is written in binary mode so that broken bytes arrive unchanged.
Result<extensions::Manifest> read(const std::string& toml) {
  TempDir dir;
  std::ofstream(dir / "extension.toml", std::ios::binary) << toml;
  return extensions::read_manifest(dir.path());
}

TEST(ExtensionManifest, DefaultsAreFilledIn) {
  // A name has to be present but may be empty, and the unknown key extra is ignored.
  auto m = read("id = \"ocean\"\nname = \"\"\nextra = [1, 2]\n");
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ(m->id, "ocean");
  EXPECT_EQ(m->name, "");
  EXPECT_EQ(m->version, "");
  EXPECT_TRUE(m->authors.empty());
  EXPECT_FALSE(m->icons);
  // An [icons] header with no keys under it is enough to make icons present, with every key
  // checked below at its default.
  auto with_icons = read("id = \"o\"\nname = \"O\"\n[icons]\n");
  ASSERT_TRUE(with_icons.ok());
  ASSERT_TRUE(with_icons->icons);
  EXPECT_EQ(with_icons->icons->directory, "icons");
  EXPECT_EQ(with_icons->icons->open_suffix, "_open");
  EXPECT_EQ(with_icons->icons->file, "file");
  EXPECT_EQ(with_icons->icons->folder, "folder");
}

TEST(ExtensionManifest, IdsAreLowercaseLettersDigitsHyphensAndUnderscores) {
  // The last id ends in a UTF-8 "é": only ASCII letters count. The empty id is refused as well.
  for (std::string id : {"Ocean", "", "a b", "oc\xc3\xa9"}) {
    auto m = read("id = \"" + id + "\"\nname = \"x\"\n");
    ASSERT_FALSE(m.ok()) << id;
    EXPECT_EQ(m.message(),
              "\"" + id + "\" isn't a valid id: use lowercase letters, digits, - and _.");
  }
  EXPECT_TRUE(read("id = \"ocean-2_x\"\nname = \"x\"\n").ok());
}

// The unquoted d.ts is a dotted key in TOML, so it makes a table d where a string is expected. The
// last document breaks off; its empty reason is found in any message, so that case checks only the
// common beginning.
TEST(ExtensionManifest, InvalidDocumentsNameTheirProblem) {
  struct Case {
    std::string toml, reason;
  } cases[] = {
      {"name = \"x\"\n", "missing field `id`"},
      {"id = \"x\"\n", "missing field `name`"},
      {"id = \"x\"\nname = \"x\"\nversion = 1\n", "invalid type: integer `1`, expected a string"},
      {"id = \"x\"\nname = \"x\"\nauthors = \"me\"\n", "expected a sequence"},
      {"id = \"x\"\nname = \"x\"\nicons = 3\n", "expected struct IconsManifest"},
      {"id = \"x\"\nname = \"x\"\n[icons.file_extensions]\nd.ts = \"ts\"\n", "expected a string"},
      {"id = \"x\"\nname = ", ""},
  };
  for (const auto& c : cases) {
    auto m = read(c.toml);
    ASSERT_FALSE(m.ok()) << c.toml;
    EXPECT_TRUE(m.message().starts_with("Its extension.toml is invalid: TOML parse error at line "))
        << m.message();
    EXPECT_NE(m.message().find(c.reason), std::string::npos) << m.message();
  }
  // A file that isn't valid UTF-8 gets the same message as a missing one.
  EXPECT_EQ(read("\xff\xfe").message(), "There's no extension.toml at the top of it.");
  TempDir empty;
  EXPECT_EQ(extensions::read_manifest(empty.path()).message(),
            "There's no extension.toml at the top of it.");
}

}  // namespace
