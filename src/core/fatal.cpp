/*
 * Records a failure for the calling thread, prints it to standard error and ends in
 * std::terminate. Both overloads of fail go through one function, which fills the record before
 * raising the flag that raised_failure tests. Record and flag are thread-local, so a thread sees
 * only its own failure.
 */
#include "core/fatal.h"

#include <cstdio>
#include <exception>

#include "core/thread_name.h"

namespace core {
namespace {

// Constant-initialised and trivially destructible, so readable from any handler.
__attribute__((tls_model("initial-exec"))) thread_local RaisedFailure t_raised;
__attribute__((tls_model("initial-exec"))) thread_local bool t_raising = false;

[[noreturn]] void raise_failure(std::optional<std::string_view> message,
                                core::SourceLocation where) {
  // The message is stored as a view, so its text must outlive the terminate handler's reading of
  // it.
  t_raised = RaisedFailure{where, message};
  t_raising = true;
  const char* thread = core::current_thread_name_raw();
  std::fprintf(stderr, "orvane: fatal error in thread %s at %s:%u:%u", thread ? thread : "unnamed",
               where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<unsigned>(where.column()));
  if (message) std::fprintf(stderr, ":\n%.*s", static_cast<int>(message->size()), message->data());
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::terminate();
}

}  // namespace

void fail(std::string_view message, core::SourceLocation where) {
  raise_failure(message, where);
}

void fail(core::SourceLocation where) {
  raise_failure(std::nullopt, where);
}

const RaisedFailure* raised_failure() {
  return t_raising ? &t_raised : nullptr;
}

}  // namespace core
