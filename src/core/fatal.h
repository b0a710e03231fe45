// Fatal errors raised by the program's own checks. `core::fail` (and a failed
// `core::expect`) ends the process through std::terminate, so the crash log records it
// like any other fatal error, with the place of the check and its message.
#pragma once

#include <optional>
#include <string_view>

#include "core/source_location.h"

namespace core {

// A failure this thread raised on purpose: where, and its message when it has one.
struct RaisedFailure {
  core::SourceLocation where;
  std::optional<std::string_view> message;
};

// Ends the process: reports the failure on standard error, then std::terminate.
[[noreturn]] void fail(std::string_view message,
                       core::SourceLocation where = core::SourceLocation::current());
[[noreturn]] void fail(core::SourceLocation where = core::SourceLocation::current());

// Fails unless `condition` holds.
inline void expect(bool condition, std::string_view message,
                   core::SourceLocation where = core::SourceLocation::current()) {
  if (!condition) fail(message, where);
}
inline void expect(bool condition, core::SourceLocation where = core::SourceLocation::current()) {
  if (!condition) fail(where);
}

// The failure the calling thread is raising, or nullptr. Read by the terminate handler.
const RaisedFailure* raised_failure();

}  // namespace core
