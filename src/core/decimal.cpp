#include "core/decimal.h"

#include <charconv>

namespace core {

std::string fixed_decimals(double value, int decimals) {
  // Room for the largest double in fixed notation and its decimals.
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                 decimals < 0    ? 0
                                 : decimals > 60 ? 60
                                                 : decimals);
  if (end.ec != std::errc()) return "0";
  return std::string(digits, end.ptr);
}

}  // namespace core
