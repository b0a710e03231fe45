// What interrupted saves in place left beside files: when an opened file has a kept
// copy of an earlier content (the writer was killed before removing it), a card in the
// window's corner names it once per copy, taking no keys, and offers to open the copy,
// move it to the trash, or keep it. A copy is removed only when the file holds what it
// holds: a file cut by a killed save and saved again since may still lack it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/executor.h"
#include "gui/window.h"

namespace workspace {

class Orvane;

// A kept copy the card names.
struct KeptCopyNotice {
  std::filesystem::path file;
  std::filesystem::path copy;
  gui::Instant shown_at;
};

// The card's buttons.
enum class KeptCopyAnswer { Open, Remove, Keep };

// The notices waiting (the first one shown) and the copies named so far this run.
struct KeptCopies {
  std::vector<KeptCopyNotice> waiting;
  // Each named copy and the file it belongs to.
  std::map<std::filesystem::path, std::filesystem::path> told;
  // When the first notice came to the card, for its entrance.
  gui::Instant now_shown;

  // Queues the notice of the kept copy beside `file`, unless there is none or it was named.
  // True when one was queued.
  bool notice(const std::filesystem::path& file, gui::Instant now);
  // The first notice answered: it leaves the card. The copy it named, if any.
  std::optional<KeptCopyNotice> answered(gui::Instant now);
  // `file` was saved: the named copies of it that it now holds are removed; the others
  // stay until the user moves them to the trash.
  void saved(const std::filesystem::path& file);
};

// The card, placed absolutely in the root element; none without a notice.
std::optional<gui::AnyElement> render_kept_copy_card(Orvane& o, gui::Window& window,
                                                     gui::Context<Orvane>& cx);

}  // namespace workspace
