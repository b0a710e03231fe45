// A child that runs one piece of work under an address-space limit just above what it
// maps already, so that no thread can get a stack (as under `ulimit -v`): prints
// "thread: <why a thread could not start>" and then what the work gave. A thread start
// that is not handled ends it with SIGABRT instead.
//   thread_limit_child git-pair <folder>   git::run_pair of two rev-parse questions
//   thread_limit_child probe               the dev-server port probe
//   thread_limit_child chat-store <folder> saves chat 7 in a chat store of that folder
//   thread_limit_child save <file>         saves a 64 MiB text there as the editor does,
//                                           with no room to gather it
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ai/store/chat_store.h"
#include "editor/operations.h"
#include "git/runner.h"
#include "platform/thread_name.h"
#include "text/buffer.h"
#include "workspace/browser_page/probe.h"

namespace {

// Room for the work's own allocations, not for a thread's stack (8 MiB by default).
constexpr long kMarginBytes = 2L << 20;

bool limit_address_space() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  if (pages <= 0) return false;
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max =
      static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + kMarginBytes);
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

std::string shown(const std::optional<std::string>& out) {
  return out ? "\"" + *out + "\"" : "none";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  // Made before the limit; gathering its text then needs more room than is left.
  const text::Buffer big =
      text::Buffer::from_text(what == "save" ? std::string(size_t{64} << 20, 'x') : "");
  if (!limit_address_space()) return 2;
  Result<std::thread> thread = platform::try_spawn_named_thread("probe", [] {});
  if (thread.ok()) {
    thread->join();
    std::printf("thread: started\n");
  } else {
    std::printf("thread: %s\n", thread.message().c_str());
  }
  if (what == "git-pair" && argc > 2) {
    auto [first, second] = git::run_pair(argv[2], {"rev-parse", "--is-inside-work-tree"},
                                         {"rev-parse", "--is-bare-repository"});
    std::printf("first: %s\nsecond: %s\n", shown(first).c_str(), shown(second).c_str());
  } else if (what == "chat-store" && argc > 2) {
    ai::store::ChatStore::Opened opened = ai::store::ChatStore::open(argv[2]);
    opened.store.send({ai::store::ChatCommand::Save{{7, "seven", "/p", 1, 2, 1}, nullptr}});
    opened.store.drain();
    std::printf("chat loads: %s\n", opened.store.load(7).ok() ? "yes" : "no");
  } else if (what == "save" && argc > 2) {
    const Result<void> saved = editor::write_text_of(big, argv[2]);
    std::printf("save: %s\n", saved.ok() ? "written" : saved.message().c_str());
  } else if (what == "probe") {
    std::printf("open ports: %zu\n", workspace::browser_page::probe_dev_servers().size());
  } else {
    return 2;
  }
  return 0;
}
