// The agent's long-term memory: short notes that outlive a chat, one file for the user
// (every project) and one per project, shown to the model at the start of each request
// and changed by the memory tool. Files live in "memory" under the settings folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace ai::memory {

namespace fs = std::filesystem;

// Whose notes a file holds.
enum class MemoryScope { User, Project };

// The memory folder, or none when the settings folder is unknown.
std::optional<fs::path> dir();

// The file-name form of a folder name: ASCII letters, digits, "-" and "_" kept, every
// other character one "-".
std::string note_file_name(std::string_view folder_name);

// The notes file of a scope: "user.md", or "projects/<name>-<8 hex digits>.md" named by
// the project folder and a hash of the root path exactly as given.
fs::path file_for(const fs::path& memory_dir, MemoryScope scope, std::string_view project_root);

// Adds one "- note" line; the answer for the model, or why not.
Result<std::string> remember(const fs::path& file, std::string_view note);

// Removes the one line that contains `text` (letter case ignored); the answer, or why
// not.
Result<std::string> forget(const fs::path& file, std::string_view text);

// Replaces the notes file with `text`, creating its folders.
Result<void> write_notes(const fs::path& file, std::string_view text);

// Every line of `text` other than `line`, each followed by "\n".
std::string remove_note_lines(std::string_view text, std::string_view line);

// One section of the memory block: "<tag>\nnotes\n</tag>", none when the file holds no
// notes.
std::optional<std::string> section(std::string_view tag, const fs::path& file);

// The memory block for the system prompt (user notes, then project notes), or none.
std::optional<std::string> context_block(const fs::path& memory_dir, std::string_view project_root);

}  // namespace ai::memory
