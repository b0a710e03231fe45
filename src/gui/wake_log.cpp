#include "gui/wake_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace gui::wake_log {

namespace {
// ORVANE_WAKE_TRACE=1 switches the log on by itself, to trace a session of any kind.
std::atomic<bool> g_enabled{std::getenv("ORVANE_WAKE_TRACE") != nullptr};

// Touched by the UI thread only, but read by the probe on that thread too: a mutex keeps
// a take from another thread honest.
struct Log {
  std::mutex mutex;
  bool in_wake = false;  // the loop has waited once: what it runs is a wake
  bool named = false;
  std::string cause;
  Counts counts;
  // ORVANE_WAKE_TRACE=1: every wake and all it ran, to standard error.
  bool trace = std::getenv("ORVANE_WAKE_TRACE") != nullptr;
  std::string traced;
};
Log& log() {
  static Log* l = new Log;  // never destroyed: an exit handler may still note
  return *l;
}

// "src/gui/window.cpp" of a full path: the part from "src/" on.
std::string_view short_file(const char* file) {
  std::string_view f = file ? file : "?";
  if (auto at = f.rfind("/src/"); at != std::string_view::npos) return f.substr(at + 1);
  return f;
}
}  // namespace

void enable() {
  g_enabled = true;
}

bool enabled() {
  return g_enabled.load(std::memory_order_relaxed);
}

void before_wait() {
  if (!enabled()) return;
  auto& l = log();
  std::lock_guard lock(l.mutex);
  if (l.in_wake && l.trace) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "wake %.3f:%s\n", std::chrono::duration<double>(now).count(),
                 l.traced.c_str());
    l.traced.clear();
  }
  if (l.in_wake) {
    ++l.counts.wakes;
    ++l.counts.by_cause[l.named ? l.cause : "nothing of ours (the toolkit's own)"];
  }
  l.in_wake = true;
  l.named = false;
  l.cause.clear();
}

void note(std::string_view what) {
  if (!enabled()) return;
  auto& l = log();
  std::lock_guard lock(l.mutex);
  if (l.trace && l.traced.size() < 400) (l.traced += " | ") += what;
  if (!l.in_wake || l.named) return;
  l.named = true;
  l.cause = what;
}

void note_site(std::string_view kind, Site site) {
  if (!enabled()) return;
  std::string what(kind);
  what += ' ';
  what += short_file(site.file);
  what += ':';
  what += std::to_string(site.line);
  note(what);
}

Counts take() {
  auto& l = log();
  std::lock_guard lock(l.mutex);
  Counts out = std::move(l.counts);
  l.counts = {};
  return out;
}

}  // namespace gui::wake_log
