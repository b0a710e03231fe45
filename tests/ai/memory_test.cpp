/*
 * Exercises the notes kept for a user and for a project, on real files in temporary folders.
 * file_for picks the path, remember and forget read a file, change it by one line and write it
 * back, and context_block joins the notes it finds into tagged text. Within a test the calls often
 * share one file, so a later expectation can depend on what an earlier call left there. Answers
 * are compared as whole strings, which pins their wording as well as the bytes on disk.
 */
#include "ai/memory.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"

using namespace ai::memory;
using test_support::TempProject;

namespace {

// Folds success and failure into one string, so a single comparison covers both; the "error: "
// prefix keeps a failure from passing for an answer.
std::string answer(const Result<std::string>& r) {
  return r ? *r : "error: " + r.message();
}

// A notes file in a fresh memory folder.
struct Notes {
  // Must stay above file, whose initializer calls tmp.root(): members are initialized in the order
  // they are declared.
  TempProject tmp;
  std::filesystem::path file = tmp.root() / "memory" / "user.md";

  void set(std::string_view text) const { tmp.write("memory/user.md", text); }
  std::string text() const { return tmp.read(file); }
};

}  // namespace

TEST(MemoryFiles, NamesFollowTheProjectFolderAndItsPath) {
  const std::filesystem::path dir = "/m";
  EXPECT_EQ(file_for(dir, MemoryScope::User, "/src/demo"), "/m/user.md");
  struct Case {
    const char* root;
    const char* begins;
  };
  // Each replaced character gives its own dash and one more dash comes before the hash: "my app
  // (2)" becomes "my-app--2-", then "-". The two bytes of Ü give one dash, the underscore stays,
  // and a root without a folder name falls back to "project".
  for (const Case& c : {Case{"/src/demo", "demo-"}, Case{"/src/my app (2)", "my-app--2--"},
                        Case{"/src/\xC3\x9C"
                             "ber_Tool",
                             "-ber_Tool-"},
                        Case{"/", "project-"}, Case{"/src/demo/", "demo-"}}) {
    std::string name = file_for(dir, MemoryScope::Project, c.root).filename().string();
    EXPECT_TRUE(name.starts_with(c.begins)) << c.root << " → " << name;
    // After the prefix come 8 hex digits and the 3 characters of ".md".
    EXPECT_EQ(name.size(), std::string(c.begins).size() + 8 + 3) << name;
    EXPECT_EQ(file_for(dir, MemoryScope::Project, c.root).parent_path(), "/m/projects");
  }
  // FNV-1a of the path's bytes: the empty text hashes to the offset basis.
  EXPECT_EQ(file_for(dir, MemoryScope::Project, "").filename(), "project-811c9dc5.md");
  // One FNV-1a step: (0x811c9dc5 xor 0x61) times 0x01000193, kept to 32 bits, is 0xe40c292c.
  EXPECT_EQ(file_for(dir, MemoryScope::Project, "a").filename(), "a-e40c292c.md");
  EXPECT_NE(file_for(dir, MemoryScope::Project, "/x/demo"),
            file_for(dir, MemoryScope::Project, "/y/demo"));
  // The hash takes the path as spelled, so a trailing slash changes the file even though the
  // readable part stays "demo".
  EXPECT_NE(file_for(dir, MemoryScope::Project, "/x/demo"),
            file_for(dir, MemoryScope::Project, "/x/demo/"));
}

TEST(MemoryRemember, StoresOneNormalisedLine) {
  Notes n;
  EXPECT_EQ(answer(remember(n.file, "  builds   with\n make \t ")), "Remembered: builds with make");
  // Leading dashes are stripped however many there are, so a note pasted with its bullet doesn't
  // get a second one.
  EXPECT_EQ(answer(remember(n.file, "- - uses tabs")), "Remembered: uses tabs");
  EXPECT_EQ(n.text(), "- builds with make\n- uses tabs\n");
  EXPECT_EQ(answer(remember(n.file, "builds with make")), "error: That's already remembered.");
  // The duplicate check respects case, while forget below ignores it.
  EXPECT_EQ(answer(remember(n.file, "Builds with make")), "Remembered: Builds with make");
  EXPECT_EQ(answer(remember(n.file, " \n\t")), "error: The note is empty.");
}

TEST(MemoryRemember, HandWrittenLinesCountAsDuplicates) {
  Notes n;
  n.set("- - likes short answers  \r\n  - indented note\nplain line");
  EXPECT_EQ(answer(remember(n.file, "likes short answers")), "error: That's already remembered.");
  EXPECT_EQ(answer(remember(n.file, "plain line")), "error: That's already remembered.");
  // A space before the dash keeps the line from counting as this note.
  EXPECT_EQ(answer(remember(n.file, "indented note")), "Remembered: indented note");
  // Existing lines keep their bytes, "\r" included; only the missing newline after "plain line" is
  // added, or the new note would run on from it.
  EXPECT_EQ(n.text(),
            "- - likes short answers  \r\n  - indented note\nplain line\n- indented note\n");
}

TEST(MemoryRemember, CapacityIsTwelveKilobytes) {
  Notes n;
  // 12,279 letters and a newline are 12,280 bytes; 8 more make 12,288, exactly 12 KB, and a ninth
  // is refused. The "- " and newline put around the note don't count towards this.
  n.set(std::string(12'279, 'x') + "\n");
  EXPECT_EQ(answer(remember(n.file, "12345678")), "Remembered: 12345678");
  // Filled afresh, because the accepted note has already lengthened the file.
  n.set(std::string(12'279, 'x') + "\n");
  EXPECT_EQ(answer(remember(n.file, "123456789")),
            "error: Memory is full (12 KB). Remove notes that are outdated or less useful first.");
}

TEST(MemoryRemember, CreatesMissingFoldersAndWritesAtomically) {
  TempProject tmp;
  auto file = file_for(tmp.root() / "memory", MemoryScope::Project, "/src/demo");
  EXPECT_EQ(answer(remember(file, "note")), "Remembered: note");
  EXPECT_EQ(tmp.read(file), "- note\n");
  // Written through a link to its target, the link kept.
  auto target = tmp.write("real.md", "- first");
  // The memory folder exists by now because the remember above made it; create_symlink would fail
  // without its parent folder.
  std::filesystem::path linked = tmp.root() / "memory" / "user.md";
  std::filesystem::create_symlink(target, linked);
  EXPECT_EQ(answer(remember(linked, "second")), "Remembered: second");
  // Renaming a finished file over the link's own path would turn the link into a plain file, so
  // the write has to go to the target.
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
  EXPECT_EQ(tmp.read(target), "- first\n- second\n");
}

TEST(MemoryRemember, RefusesWhenTheNotesCannotBeRead) {
  Notes n;
  // In UTF-8 the byte E9 opens a three-byte sequence, and the space after it can't continue one.
  // Rewriting such text could damage it, so the file has to stay as it was.
  n.set("- caf\xE9 notes");
  EXPECT_EQ(answer(remember(n.file, "new")),
            "error: The memory file can't be read, so nothing was added: The file isn't valid "
            "UTF-8 text.");
  EXPECT_EQ(n.text(), "- caf\xE9 notes");
}

TEST(MemoryForget, RemovesTheOneMatchingLine) {
  Notes n;
  n.set("- Uses Tabs\r\n- builds with make\nlast without end");
  // The match ignores case and outer spaces, but the answer quotes the note as it was stored.
  EXPECT_EQ(answer(forget(n.file, "  uses tabs ")), "Forgot: Uses Tabs");
  EXPECT_EQ(n.text(), "- builds with make\nlast without end\n");
  // Part of a note is enough to match, as "NOTE" shows below, but the double space inside this
  // query is not collapsed as remember would do.
  EXPECT_EQ(answer(forget(n.file, "builds  with")), "error: No note matches that.");
  EXPECT_EQ(answer(forget(n.file, "\t")), "error: Say which note to remove.");
  n.set("- a note\n- another note\n");
  EXPECT_EQ(answer(forget(n.file, "NOTE")),
            "error: 2 notes match; quote more of the one to remove:\n- a note\n- another note");
  EXPECT_EQ(n.text(), "- a note\n- another note\n");
  // Identical lines still count as two matches, so neither is removed.
  n.set("- only\n- only\n\n");
  EXPECT_EQ(answer(forget(n.file, "only")),
            "error: 2 notes match; quote more of the one to remove:\n- only\n- only");
  n.set("- only\n\n");
  EXPECT_EQ(answer(forget(n.file, "only")), "Forgot: only");
  // The blank line left behind goes too, and the file stays in place, empty.
  EXPECT_EQ(n.text(), "");
  EXPECT_TRUE(std::filesystem::exists(n.file));
  EXPECT_EQ(answer(forget(n.tmp.root() / "none.md", "x")), "error: No note matches that.");
}

TEST(MemoryBlock, SectionsOfTheNotesThatExist) {
  TempProject tmp;
  const auto dir = tmp.root() / "memory";
  const std::string root = "/src/demo";
  EXPECT_EQ(context_block(dir, root), std::nullopt);
  tmp.write("memory/user.md", " \n\t\n");
  // A file holding nothing but whitespace counts as no notes, so no empty section appears.
  EXPECT_EQ(context_block(dir, root), std::nullopt);
  ASSERT_TRUE(write_notes(file_for(dir, MemoryScope::Project, root), "\n- make test\n").ok());
  EXPECT_EQ(context_block(dir, root), "<about_this_project>\n- make test\n</about_this_project>");
  tmp.write("memory/user.md", "- terse\n");
  // The user's section comes first although its file was written last.
  EXPECT_EQ(context_block(dir, root),
            "<about_the_user>\n- terse\n</about_the_user>\n<about_this_project>\n- make test\n"
            "</about_this_project>");
}

TEST(MemoryDir, LivesInTheSettingsFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards old only
  // tells whether the variable was set, so an empty value is restored as empty and not unset.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(dir(), std::filesystem::path("/cfg/orvane-ide/memory"));
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(MemoryFiles, NotesAndTheirFoldersAreReadableOnlyByTheUser) {
  TempProject tmp;
  const auto dir = tmp.root() / "config" / "memory";
  // A failed stat gives 0, which equals none of the modes expected below, so a missing path fails
  // the check.
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  // A project's notes first: the memory folder is made on the way to "projects".
  const auto project = file_for(dir, MemoryScope::Project, "/src/demo");
  ASSERT_TRUE(remember(project, "make test").ok());
  EXPECT_EQ(mode(project), 0600u);
  EXPECT_EQ(mode(project.parent_path()), 0700u);
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(dir.parent_path()), 0700u);

  // Folders and a file an earlier version left open to others are closed by the next write.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const auto user = dir / "user.md";
  tmp.write("config/memory/user.md", "- terse\n");
  // An explicit chmod, since the umask can take bits away from the mode a file is created with.
  ASSERT_EQ(::chmod(user.c_str(), 0644), 0);
  ASSERT_TRUE(remember(user, "uses vim keys").ok());
  EXPECT_EQ(mode(user), 0600u);
  EXPECT_EQ(mode(dir), 0700u);
  ASSERT_EQ(::chmod(project.parent_path().c_str(), 0755), 0);
  // Removing the only note leaves the file in place, so its mode can still be checked; forget
  // tightens the folder just as remember does.
  ASSERT_TRUE(forget(project, "make test").ok());
  EXPECT_EQ(mode(project), 0600u);
  EXPECT_EQ(mode(project.parent_path()), 0700u);
}
