// The files compiled into the program through the Qt resource system (the icon set),
// listed with views of their bytes: nothing is copied and nothing is read from disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gui::qt {

// One embedded file: its path below the resource root ("icons/bot.svg") and its bytes,
// which live as long as the program.
struct EmbeddedFile {
  std::string path;
  std::string_view bytes;
};

// Every embedded file below the resource folder `folder` ("icons"), at any depth, sorted
// by path in plain byte order. Any thread.
std::vector<EmbeddedFile> embedded_files(std::string_view folder);

// The bytes of the one embedded file at `path` ("icons/bot.svg"), found directly rather
// than by listing; none for a folder, a missing file or a path that is not in its plain
// form ("icons//bot.svg", "icons/../icons/bot.svg"). Any thread.
std::optional<std::string_view> embedded_file(std::string_view path);

}  // namespace gui::qt
