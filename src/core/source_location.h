// core::SourceLocation: the file, line and column of a call site, for the failures the
// program raises on purpose. std::source_location where the standard library offers it
// with this compiler, else the same interface on the compiler's own builtins.
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace core {
using SourceLocation = std::source_location;
}  // namespace core
#else
#include <cstdint>
namespace core {
// Where a call was written.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          uint_least32_t line = __builtin_LINE(),
                                          uint_least32_t column = __builtin_COLUMN()) {
    SourceLocation where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr const char* function_name() const { return function_; }
  constexpr uint_least32_t line() const { return line_; }
  constexpr uint_least32_t column() const { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  uint_least32_t line_ = 0;
  uint_least32_t column_ = 0;
};
}  // namespace core
#endif
