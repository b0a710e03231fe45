// The short age shown beside stashes, commits and branches ("now", "5m", "3h", "2d",
// "1w", "4mo", "2y").
#pragma once

#include <cstdint>
#include <string>

namespace git {

// The age of `timestamp` at `now` (both Unix seconds): "now" below a minute (and for
// times in the future), else whole minutes, hours, days, weeks, months of 30.4375 days or
// years of 365.25 days.
std::string relative_age(int64_t timestamp, int64_t now);

}  // namespace git
