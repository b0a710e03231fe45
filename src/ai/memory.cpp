/*
 * Keeps notes as bullet lines in text files and turns them into a tagged block for the prompt.
 * file_for picks the path; remember and forget then each take a lock beside that file, read it,
 * edit the text in memory and hand the whole result to write_notes, which takes no lock itself. A
 * missing file counts as no notes throughout, but an unreadable one stops remember, while forget,
 * section and context_block see it as empty.
 */
#include "ai/memory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/split.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/text_file.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::memory {
namespace {

// 12 × 1024 bytes, so the message in remember prints a whole 12. Only remember applies this limit;
// write_notes accepts text of any length.
constexpr size_t kCapacityBytes = 12'288;

// 32-bit FNV-1a: xor the byte in first, then multiply. Unsigned overflow wraps, which the hash
// relies on. The result is part of project file names, so changing it would leave existing notes
// unfound.
uint32_t fnv1a(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 16777619u;
  }
  return hash;
}

// Drops repeated bullets, so "- - tabs" gives "tabs"; a dash with no space after it stays.
std::string_view without_dashes(std::string_view text) {
  while (text.starts_with("- ")) text.remove_prefix(2);
  return text;
}

// Puts a note on one line, since the files hold one note per line. Each run of white space becomes
// one space, written only when another character follows, so none is left at either end: " -
// likes\n  tabs " becomes "- likes tabs", then "likes tabs".
std::string normalised_note(std::string_view text) {
  std::string collapsed;
  bool space = false;
  for (size_t i = 0; i < text.size();) {
    const ::text::Decoded c = ::text::decode_at(text, i);
    const size_t start = i;
    i += c.length;
    if (::text::is_white_space(c.code_point)) {
      space = true;
      continue;
    }
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed.append(text.substr(start, c.length));
  }
  return std::string(::text::trim(without_dashes(collapsed)));
}

// The form in which remember compares a stored line with a new note: "- likes tabs" matches "likes
// tabs".
std::string_view line_key(std::string_view line) {
  return ::text::trim(without_dashes(line));
}

// The file's text; none when there is no file; an error when it exists but cannot be
// read as text.
Result<std::optional<std::string>> read_notes(const fs::path& file) {
  struct stat st;
  // Other stat failures, such as a denied folder, go on to the read, so they aren't mistaken for a
  // file that doesn't exist.
  if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
    return std::optional<std::string>();
  auto text = platform::read_text_file(file);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(text).value());
}

// Unfit for remember, which would write over notes it had failed to read.
std::string notes_or_empty(const fs::path& file) {
  auto text = read_notes(file);
  return text && *text ? **text : std::string();
}

}  // namespace

std::optional<fs::path> dir() {
  auto config = platform::config_dir();
  if (!config) return std::nullopt;
  return *config / "memory";
}

std::string note_file_name(std::string_view folder_name) {
  // Made valid first, so that the loop steps by whole characters: "é" turns into one dash, not one
  // for each byte.
  std::string valid = ::text::to_utf8_lossy(folder_name);
  std::string out;
  for (size_t i = 0; i < valid.size();) {
    const auto [c, length] = ::text::decode_at(valid, i);
    i += length;
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
    out += kept ? static_cast<char>(c) : '-';
  }
  return out;
}

fs::path file_for(const fs::path& memory_dir, MemoryScope scope, std::string_view project_root) {
  if (scope == MemoryScope::User) return memory_dir / "user.md";
  // Trailing slashes are dropped for the readable name only: "/src/app/" gives "app". The hash
  // below takes the untrimmed root, so "/src/app" and "/src/app/" have separate files. For "/" the
  // last part is empty and the name is "project".
  std::string_view trimmed = project_root;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  size_t slash = trimmed.rfind('/');
  std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  std::string name = last.empty() ? "project" : note_file_name(last);
  char hash[16];
  // Eight hex digits and the terminator fit. The hash keeps apart projects whose folders share a
  // name.
  std::snprintf(hash, sizeof hash, "%08x", fnv1a(project_root));
  return memory_dir / "projects" / (name + "-" + hash + ".md");
}

namespace {

// The notes' folders, private: a project's notes lie in "projects" inside the memory folder.
Result<void> keep_folders_private(const fs::path& file) {
  const fs::path folder = file.parent_path();
  // The memory folder comes before the "projects" folder inside it, and a failure there ends the
  // call.
  if (folder.filename() == "projects") ORV_TRY(platform::keep_dir_private(folder.parent_path()));
  return platform::keep_dir_private(folder);
}

// Held while a notes file is read, changed and written: another window's agent may be
// changing it too. The folders come first, so that the lock has a place.
platform::FileLock lock_notes(const fs::path& file) {
  (void)keep_folders_private(file);
  // A folder failure isn't reported here; write_notes makes the same call and returns its error.
  return platform::FileLock::beside(file);
}

}  // namespace

Result<std::string> remember(const fs::path& file, std::string_view note) {
  const std::string wanted = normalised_note(note);
  if (wanted.empty()) return err("The note is empty.");
  // Held until the function returns, so that no other holder of the lock can change the file
  // between the read and the write.
  platform::FileLock lock = lock_notes(file);
  auto read = read_notes(file);
  // Writing over notes that could not be read would lose them.
  if (!read) return err("The memory file can't be read, so nothing was added: " + read.message());
  const std::string text = read->value_or("");
  // Checked before the size, so a repeated note gets this answer even when the memory is full.
  for (std::string_view line : core::split_lines(text))
    if (line_key(line) == wanted) return err("That's already remembered.");
  if (text.size() + wanted.size() > kCapacityBytes)
    return err("Memory is full (" + std::to_string(kCapacityBytes / 1024) +
               " KB). Remove notes that are outdated or less useful first.");
  std::string updated = text;
  // Without this, a file whose last line has no line feed would have the new note joined to that
  // line.
  if (!updated.empty() && updated.back() != '\n') updated += '\n';
  updated += "- " + wanted + "\n";
  ORV_TRY(write_notes(file, updated));
  return "Remembered: " + wanted;
}

Result<std::string> forget(const fs::path& file, std::string_view text) {
  const std::string query = ::text::to_lower(::text::trim(text));
  if (query.empty()) return err("Say which note to remove.");
  platform::FileLock lock = lock_notes(file);
  const std::string notes = notes_or_empty(file);
  // These are views into `notes`, which must stay alive and unchanged until the answer is built.
  std::vector<std::string_view> matches;
  for (std::string_view line : core::split_lines(notes))
    if (::text::to_lower(line).find(query) != std::string::npos) matches.push_back(line);
  if (matches.empty()) return err("No note matches that.");
  // An ambiguous query changes nothing: "tabs" with "- likes tabs" and "- tabs are 4 wide" lists
  // both lines for the model to choose from.
  if (matches.size() > 1) {
    std::string listed;
    for (std::string_view m : matches) listed += (listed.empty() ? "" : "\n") + std::string(m);
    return err(std::to_string(matches.size()) + " notes match; quote more of the one to remove:\n" +
               listed);
  }
  // Removes by equality, yet takes one line only: an identical second line would have matched the
  // query too and been refused above.
  std::string updated = remove_note_lines(notes, matches.front());
  if (::text::trim(updated).empty()) updated.clear();
  ORV_TRY(write_notes(file, updated));
  return "Forgot: " + std::string(without_dashes(matches.front()));
}

Result<void> write_notes(const fs::path& file, std::string_view text) {
  // The notes say what the user told the assistant about themselves: only they read
  // them.
  ORV_TRY(keep_folders_private(file));
  auto written = platform::write_private_file(file, text);
  if (!written) return err("Couldn't save the memory: " + written.message());
  return {};
}

std::string remove_note_lines(std::string_view text, std::string_view line) {
  std::string out;
  for (std::string_view l : core::split_lines(text)) {
    if (l == line) continue;
    out.append(l);
    out += '\n';
  }
  return out;
}

// Blank notes give none, so the prompt never carries a tag pair with nothing inside.
std::optional<std::string> section(std::string_view tag, const fs::path& file) {
  const std::string notes = notes_or_empty(file);
  std::string_view trimmed = ::text::trim(notes);
  if (trimmed.empty()) return std::nullopt;
  const std::string t(tag);
  return "<" + t + ">\n" + std::string(trimmed) + "\n</" + t + ">";
}

std::optional<std::string> context_block(const fs::path& memory_dir,
                                         std::string_view project_root) {
  auto user = section("about_the_user", file_for(memory_dir, MemoryScope::User, project_root));
  auto project =
      section("about_this_project", file_for(memory_dir, MemoryScope::Project, project_root));
  if (user && project) return *user + "\n" + *project;
  if (user) return user;
  // May itself be none, which is the answer when neither file has notes.
  return project;
}

}  // namespace ai::memory
