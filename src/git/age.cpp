/*
 * Turns the distance between two times into its largest whole unit.
 */
#include "git/age.h"

#include <limits>

namespace git {

std::string relative_age(int64_t timestamp, int64_t now) {
  int64_t age;
  // On overflow a negative timestamp lies too far in the past and gets the largest age; otherwise
  // it lies in the future and reads "now".
  if (__builtin_sub_overflow(now, timestamp, &age))
    age = timestamp < 0 ? std::numeric_limits<int64_t>::max() : 0;
  if (age < 60) return "now";
  struct Unit {
    int64_t seconds;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {{31'557'600, "y"}, {2'629'800, "mo"}, {604'800, "w"},
                                    {86'400, "d"},     {3'600, "h"},      {60, "m"}};
  // Largest unit first: 90,000 seconds give "1d", not "25h".
  for (const Unit& unit : kUnits) {
    if (age >= unit.seconds) return std::to_string(age / unit.seconds) + unit.suffix;
  }
  return "now";
}

}  // namespace git
