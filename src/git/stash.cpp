#include "git/stash.h"

#include "core/split.h"
#include "git/text.h"

namespace git {

std::optional<StashEntry> parse_stash_line(std::string_view line) {
  auto fields = core::split(line, std::string_view("\0", 1));
  if (fields.size() < 2) return std::nullopt;
  StashEntry entry;
  entry.reference = fields[0];
  entry.time = parse_i64(fields[1]).value_or(0);
  if (fields.size() > 2) {
    std::string_view subject = fields[2];
    if (size_t colon = subject.find(": "); colon != std::string_view::npos)
      subject.remove_prefix(colon + 2);
    entry.subject = subject;
  }
  return entry;
}

}  // namespace git
