// The bottom panel's state, one record held by the root view: the tab in front, the
// open animation and the tab highlight's slide, the uncommitted changes and their
// loading, the AI review's run and the folds of the changes list. The Problems tab's
// state is `problems::ProblemsListState`, the History tab's `history_panel::HistoryTabState`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/client/cancel.h"
#include "git/review_diff.h"
#include "gui/elements/scroll.h"
#include "gui/executor.h"
#include "workspace/bottom_panel/review_types.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::bottom_panel {

// The bottom panel's tabs in strip order; the bottom position of a tab is 1 + its value.
enum class BottomTab : uint8_t { Problems = 0, Changes = 1, AiReview = 2, History = 3 };

inline constexpr BottomTab kBottomTabs[] = {BottomTab::Problems, BottomTab::Changes,
                                            BottomTab::AiReview, BottomTab::History};

// "Problems", "Changes", "AI Review", "History".
const char* tab_label(BottomTab tab);

// The bottom position of a tab (the terminal's is 0).
inline uint32_t bottom_position(BottomTab tab) {
  return 1 + static_cast<uint32_t>(tab);
}

// The uncommitted changes of the active project.
struct ChangesState {
  enum class Kind : uint8_t { Loading, NotRepository, Loaded };
  Kind kind = Kind::Loading;
  std::vector<git::FileDiff> files;  // Loaded only, in the diff's order

  bool loaded() const { return kind == Kind::Loaded; }
};

// An open or close movement of a panel: from one open amount to another, from `start`.
struct OpenAnimation {
  gui::Instant start;
  float from = 0;
  float to = 0;
};

// The open amount (0 closed, 1 open) at `now`: settled on the flag without an
// animation, else a cubic ease-out over 0.23 s.
float open_amount(const std::optional<OpenAnimation>& animation, bool shown, gui::Instant now);

// The tab highlight's slide: the position it leaves and when it started.
struct TabSlide {
  uint32_t from = 0;
  gui::Instant start;
};

// The highlight's position at `now` while sliding to `target`: a 0.2 s cubic ease-out.
float slide_position(const std::optional<TabSlide>& slide, uint32_t target, gui::Instant now);

// The body in front and when it last changed, so a new body fades in.
struct BodyKey {
  std::string key;
  gui::Instant since;
};

// The whole panel's record. Fields change only through the operations that own them:
// the activation (shown, tab, animations), the changes load, the review and the lists.
struct BottomPanelState {
  ChangesState changes;
  uint64_t changes_fingerprint = 0;  // of `changes` while it is Loaded
  ReviewState review;
  std::optional<OpenAnimation> problems_anim;
  std::optional<TabSlide> tab_slide;
  gui::Task<> changes_task;
  gui::Task<> review_task;
  std::set<std::filesystem::path> expanded_diff_files;
  // The rows of unfolded files whose rows the list did not keep, by path, and their reads.
  std::map<std::filesystem::path, std::shared_ptr<const git::DiffRecord>> deferred_rows;
  std::map<std::filesystem::path, gui::Task<>> deferred_loads;
  uint64_t review_runs = 0;
  ai::client::CancelFlag review_cancel;
  mutable std::optional<BodyKey> body_key;
  // The Changes tab's scroll; only the files near its view are built.
  gui::ScrollHandle changes_scroll;
  // The problems side (the four tabs after the terminal's) is shown, and its tab in front.
  bool problems_open = false;
  BottomTab problems_tab = BottomTab::Problems;

  // Sets and releases the running review's cancel flag, so its reply stops streaming.
  void cancel_review_stream();
};

// The bottom panel's state in the root view.
BottomPanelState& state(Orvane& ws);
const BottomPanelState& state(const Orvane& ws);

}  // namespace workspace::bottom_panel
