// saved.json: any bytes are read or refused, what is read writes back to text that reads
// again to itself, and each saved range found again in a file's text stays inside it.
// The input is saved.json's text, a NUL, then the file's text.
#include <algorithm>

#include "fuzz_input.h"
#include "workspace/saved_panel/store.h"

namespace saved = workspace::saved_panel;

namespace {

// A line feed at the very end starts no further line.
size_t line_count(std::string_view text) {
  const size_t feeds = std::count(text.begin(), text.end(), '\n');
  return text.empty() || text.ends_with('\n') ? feeds : feeds + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const size_t cut = std::min(input.find('\0'), input.size());
  std::optional<saved::SavedMap> read = saved::parse(input.substr(0, cut));
  if (!read) return 0;
  std::optional<std::string> written = saved::to_text(*read);
  fuzz::check(written.has_value(), "groups read from text cannot be written");
  std::optional<saved::SavedMap> again = saved::parse(*written);
  fuzz::check(again && saved::to_text(*again) == written, "written groups read back differently");

  const std::string_view file = input.substr(std::min(cut + 1, input.size()));
  const uint64_t top = std::max<size_t>(line_count(file), 1) - 1;
  for (const auto& [root, groups] : *read)
    for (const saved::Group& group : groups)
      for (const saved::Item& item : group.items) {
        auto found = saved::relocate_lines(item, file);
        fuzz::check(found.has_value() == item.lines.has_value(), "a range came or went");
        fuzz::check(!found || (found->first <= top && found->second <= top),
                    "a range found again lies past the file's end");
      }
  return 0;
}
