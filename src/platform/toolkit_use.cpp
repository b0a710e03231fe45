#include "platform/toolkit_use.h"

#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable idle;
  int users = 0;
  bool ended = false;
};

// Never destroyed: a detached worker may still ask while the program exits.
Gate& gate() {
  static Gate& g = *new Gate();
  return g;
}

}  // namespace

ToolkitUse::ToolkitUse() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  if (g.ended) return;
  ++g.users;
  held_ = true;
}

ToolkitUse::~ToolkitUse() {
  if (!held_) return;
  Gate& g = gate();
  {
    std::lock_guard lock(g.mutex);
    --g.users;
  }
  g.idle.notify_all();
}

void end_toolkit_use() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  g.ended = true;
  g.idle.wait(lock, [&] { return g.users == 0; });
}

}  // namespace platform
