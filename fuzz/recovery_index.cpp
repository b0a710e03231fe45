// recovery/<folder>/kept.txt: whatever the index holds, the start that reads it names the
// folder's one kept text and leaves it as it is, each entry it reads names a text, and a
// line its writer makes reads back as written.
#include <string>

#include "fuzz_input.h"
#include "platform/fs.h"
#include "workspace/recovery.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view index = fuzz::text(data, size);
  for (const workspace::KeptEntry& entry : workspace::parse_recovery_index(index)) {
    fuzz::check(!entry.name.empty(), "an entry names no text");
    fuzz::check(entry.name.find('\n') == std::string::npos, "an entry's name spans lines");
    if (!entry.whole || entry.name.find('\t') != std::string::npos) continue;
    const std::vector<workspace::KeptEntry> again = workspace::parse_recovery_index(
        workspace::recovery_index_line(entry.name, *entry.whole, "untitled"));
    fuzz::check(again.size() == 1 && again[0].name == entry.name && again[0].whole &&
                    again[0].whole->size == entry.whole->size &&
                    again[0].whole->value == entry.whole->value,
                "a written line reads back otherwise");
  }

  const fs::path recovery = fuzz::scratch_dir() / "recovery";
  const fs::path folder = recovery / "kept";
  std::error_code ec;
  fs::remove_all(recovery, ec);
  fs::create_directories(folder, ec);
  const std::string text = "the kept text";
  if (!platform::write_file_atomic(folder / "a.txt", text).ok() ||
      !platform::write_file_atomic(folder / ".unreported", "").ok() ||
      !platform::write_file_atomic(folder / "kept.txt", index).ok())
    return 0;
  const std::optional<std::string> report = workspace::take_recovery_report(recovery);
  fuzz::check(report && report->find("Unsaved changes of 1 file were kept") == 0,
              "the start does not name the kept text");
  const Result<std::string> after = platform::read_file(folder / "a.txt");
  fuzz::check(after.ok() && *after == text, "the start changed the kept text");
  return 0;
}
