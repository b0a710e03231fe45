#include "startup/crash_log.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "core/fatal.h"
#include "core/thread_name.h"

namespace startup {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kSignalCount = std::size(kFatalSignals);
constexpr int kMaxFrames = 128;
// Frames of the failure machinery sit within this many frames of the top.
constexpr int kMachineryDepth = 12;
constexpr size_t kRecordCapacity = 64 * 1024;
// Threads that fail at the same moment each take a buffer of their own; a ninth at
// once leaves no record rather than wait.
constexpr size_t kRecordBuffers = 8;
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;

// Text assembled in a fixed buffer; whatever does not fit is dropped.
class FixedText {
 public:
  FixedText(char* data, size_t capacity) : data_(data), capacity_(capacity) {}

  void append(std::string_view text) {
    for (char c : text) push(c);
  }
  void push(char c) {
    if (size_ < capacity_) data_[size_++] = c;
  }
  void append_decimal(uint64_t value) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) push(digits[--n]);
  }
  void append_hex(uintptr_t value) {
    append("0x");
    char digits[2 * sizeof(uintptr_t)];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n > 0) push(digits[--n]);
  }
  bool full() const { return size_ == capacity_; }
  size_t size() const { return size_; }
  const char* data() const { return data_; }

 private:
  char* data_;
  size_t capacity_;
  size_t size_ = 0;
};

// A path assembled on the stack, NUL-terminated.
struct PathBuffer {
  char bytes[4096];
  FixedText text{bytes, sizeof(bytes) - 1};
  const char* c_str() {
    bytes[text.size()] = '\0';
    return bytes;
  }
};

char g_records[kRecordBuffers][kRecordCapacity];
std::atomic<bool> g_record_taken[kRecordBuffers];

std::terminate_handler g_previous_terminate = nullptr;
std::atomic<void (*)()> g_keeper{nullptr};
std::atomic<bool> g_kept{false};
struct sigaction g_previous_actions[kSignalCount];
alignas(16) char g_alt_stack[128 * 1024];

// Set once this thread has written (or begun writing) its record: the abort that ends a
// terminate handler, or a fault inside the handler itself, adds no second one.
__attribute__((tls_model("initial-exec"))) thread_local bool t_recorded = false;

const char* nonempty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool crash_log_path(PathBuffer& path) {
  const char* base = nonempty_env("XDG_STATE_HOME");
  std::string_view below;
  if (!base) base = nonempty_env("LOCALAPPDATA");
  if (!base) {
    base = nonempty_env("HOME");
    below = "/.local/state";
  }
  if (!base) return false;
  path.text.append(base);
  path.text.append(below);
  if (path.text.data()[path.text.size() - 1] != '/') path.text.push('/');
  path.text.append("orvane/crash.log");
  return !path.text.full();
}

// Creates every folder on the way to the file; failures show up when the file is opened.
void make_parent_folders(char* path) {
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    ::mkdir(path, 0777);
    *p = '/';
  }
}

struct FrameInfo {
  const char* name = nullptr;
  const char* object = nullptr;
  uintptr_t offset = 0;
};

// The function a frame belongs to. A return address may already point past the end of
// a call to a function that never returns, so the byte before it is looked up.
FrameInfo resolve(const void* frame, bool exact) {
  const char* address = static_cast<const char*>(frame) - (exact ? 0 : 1);
  Dl_info info;
  ElfW(Sym)* symbol = nullptr;
  FrameInfo out;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT)) return out;
  out.object = info.dli_fname;
  out.offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
  // The nearest exported symbol is not the function when a local one lies in between.
  if (info.dli_sname && info.dli_saddr && symbol) {
    const auto start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    if (symbol->st_size == 0 || reinterpret_cast<uintptr_t>(address) < start + symbol->st_size) {
      out.name = info.dli_sname;
    }
  }
  return out;
}

bool starts_with(const char* text, std::string_view prefix) {
  return text && std::string_view(text).starts_with(prefix);
}

// Frames of the crash handler, std::terminate, throwing, raising and aborting.
bool is_failure_machinery(const FrameInfo& f) {
  constexpr std::string_view kPrefixes[] = {"_ZN7startup14crash_log_hook",
                                            "_ZN4core4fail",
                                            "_ZSt9terminatev",
                                            "_ZN10__cxxabiv111__terminate",
                                            "__cxa_throw",
                                            "__cxa_rethrow",
                                            "_ZSt17rethrow_exception",
                                            "abort",
                                            "raise",
                                            "gsignal",
                                            "pthread_kill"};
  for (std::string_view prefix : kPrefixes) {
    if (!starts_with(f.name, prefix)) continue;
    // Whole names for the C functions, so that "raise_volume" is not one of them.
    if (prefix[0] == '_' || std::string_view(f.name) == prefix) return true;
  }
  return false;
}

// Frames of the process and thread start-up below main or a thread's body.
bool is_start_up(const FrameInfo& f) {
  if (f.name && std::string_view(f.name) == "_start") return true;
  if (starts_with(f.name, "_ZNSt6thread11_State_impl")) return true;
  if (!f.object) return true;
  std::string_view object(f.object);
  return object.find("/libc.so") != std::string_view::npos ||
         object.find("/libstdc++.so") != std::string_view::npos ||
         object.find("/ld-linux") != std::string_view::npos;
}

void append_frame(FixedText& out, int number, const FrameInfo& f, const void* frame) {
  for (int width = number < 10 ? 3 : number < 100 ? 2 : 1; width > 0; --width) out.push(' ');
  out.append_decimal(static_cast<uint64_t>(number));
  out.append(": ");
  if (f.name) {
    out.append(f.name);
  } else if (f.object) {
    out.append(f.object);
    out.push('+');
    out.append_hex(f.offset);
  } else {
    out.append_hex(reinterpret_cast<uintptr_t>(frame));
  }
}

void append_backtrace(FixedText& out, const void* fault_pc) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  if (count <= 0) {
    out.append("unsupported backtrace");
    return;
  }
  int begin = 0;
  if (fault_pc) {
    for (int i = 0; i < count; ++i) {
      if (frames[i] == fault_pc) {
        begin = i;
        break;
      }
    }
  }
  const int top = begin;
  for (int i = top; i < count && i < top + kMachineryDepth; ++i) {
    if (is_failure_machinery(resolve(frames[i], frames[i] == fault_pc))) begin = i + 1;
  }
  int end = count;
  while (end > begin + 1 && is_start_up(resolve(frames[end - 1], false))) --end;
  for (int i = begin; i < end; ++i) {
    if (i > begin) out.push('\n');
    append_frame(out, i - begin, resolve(frames[i], frames[i] == fault_pc), frames[i]);
  }
}

void append_location(FixedText& out, const Failure& failure) {
  out.append(failure.file.empty() ? std::string_view("<unknown>") : failure.file);
  out.push(':');
  out.append_decimal(failure.line);
  out.push(':');
  out.append_decimal(failure.column);
}

void format_record(FixedText& out, const Failure& failure) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const char* thread = core::current_thread_name_raw();
  out.append("--- SystemTime { intervals: ");
  out.append_decimal(file_time_intervals(now));
  out.append(" } \xC2\xB7 thread ");
  out.append(thread ? thread : "unnamed");
  out.append(" ---\npanicked at ");
  append_location(out, failure);
  if (failure.message) {
    out.append(":\n");
    out.append(*failure.message);
  }
  out.push('\n');
  append_backtrace(out, failure.fault_pc);
}

void write_record(const Failure& failure, char* buffer) {
  PathBuffer path;
  if (!crash_log_path(path)) return;
  // One byte stays free for the final line break, so even a cut record ends a line.
  FixedText record(buffer, kRecordCapacity - 1);
  format_record(record, failure);
  buffer[record.size()] = '\n';
  char* file = const_cast<char*>(path.c_str());
  make_parent_folders(file);
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = ::write(fd, buffer, record.size() + 1);
  ::close(fd);
}

// Writes this thread's record unless it already has one, then keeps what the user would
// lose, once per process: the first thread to fail does it, and a fault inside the
// keeping ends the process with no second try.
void record_once(const Failure& failure) {
  if (t_recorded) return;
  t_recorded = true;
  crash_log_hook(failure);
  run_fatal_keeper();
}

void on_terminate() {
  Failure failure;
  if (const core::RaisedFailure* raised = core::raised_failure()) {
    failure.file = raised->where.file_name();
    failure.line = raised->where.line();
    failure.column = raised->where.column();
    failure.message = raised->message;
  } else if (abi::__cxa_current_exception_type()) {
    // The exception stays alive while it is the one being handled, and with it the text.
    try {
      throw;
    } catch (const std::exception& e) {
      failure.message = e.what();
    } catch (...) {
    }
  }
  record_once(failure);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

std::string_view signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
  }
  return "signal";
}

const void* faulting_instruction(const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

// Runs the handler that was there before ours; then the signal ends the process the
// way it would have without us.
void pass_on(int signal, siginfo_t* info, void* context) {
  size_t index = 0;
  while (index < kSignalCount && kFatalSignals[index] != signal) ++index;
  if (index == kSignalCount) return;
  const struct sigaction& previous = g_previous_actions[index];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Still blocked while we run: delivered, with the default action, once we return. A
  // fault that was not raised happens again on return and is fatal then.
  ::raise(signal);
}

void on_signal(int signal, siginfo_t* info, void* context) {
  if (!t_recorded) {
    char text[96];
    FixedText message(text, sizeof(text));
    message.append("fatal signal ");
    message.append(signal_name(signal));
    // Only a fault the kernel reports has an address; a sent signal has none.
    if ((signal == SIGSEGV || signal == SIGBUS) && info && info->si_code > 0) {
      message.append(" at address ");
      message.append_hex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    Failure failure;
    failure.message = std::string_view(message.data(), message.size());
    failure.fault_pc = context ? faulting_instruction(context) : nullptr;
    record_once(failure);
  }
  pass_on(signal, info, context);
}

void install_alternate_stack() {
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof(g_alt_stack);
  ::sigaltstack(&stack, nullptr);
}

}  // namespace

uint64_t file_time_intervals(const timespec& since_unix_epoch) {
  const auto seconds = static_cast<uint64_t>(since_unix_epoch.tv_sec) + kSecondsFrom1601To1970;
  return seconds * 10'000'000ULL + static_cast<uint64_t>(since_unix_epoch.tv_nsec) / 100;
}

void crash_log_hook(const Failure& failure) {
  for (size_t i = 0; i < kRecordBuffers; ++i) {
    if (g_record_taken[i].exchange(true, std::memory_order_acquire)) continue;
    write_record(failure, g_records[i]);
    g_record_taken[i].store(false, std::memory_order_release);
    return;
  }
}

void set_fatal_keeper(void (*keeper)()) {
  g_keeper.store(keeper);
}

void run_fatal_keeper() {
  if (void (*keeper)() = g_keeper.load(); keeper && !g_kept.exchange(true)) keeper();
}

void install_crash_handler() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // The first backtrace loads the unwinder; do that now rather than inside a handler.
  void* warm[1];
  ::backtrace(warm, 1);
  // A stack overflow on the main thread still gets its record.
  install_alternate_stack();
  g_previous_terminate = std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
  }
}

}  // namespace startup
