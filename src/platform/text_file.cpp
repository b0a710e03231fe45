#include "platform/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"
#include "text/utf8.h"

namespace platform {

Result<std::string> read_text_file(const std::filesystem::path& path) {
  // What went wrong, without the file: whoever opens it names it.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return err(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return err("It is not a regular file.");
  if (static_cast<size_t>(st.st_size) > kMaxTextFileBytes)
    return err("The file is larger than 8 MB.");
  // One byte of room tells a file that grew past the limit since the look above.
  auto data = platform::read_file(path, kMaxTextFileBytes + 1);
  if (!data) return err(failure_reason(data.message(), "It"));
  if (data->size() > kMaxTextFileBytes) return err("The file is larger than 8 MB.");
  std::string_view head = std::string_view(*data).substr(0, kBinaryProbeBytes);
  if (head.find('\0') != std::string_view::npos) return err("The file looks like a binary file.");
  if (!text::is_valid_utf8(*data)) return err("The file isn't valid UTF-8 text.");
  return std::move(data).value();
}

}  // namespace platform
