// The benchmark process's resident memory, for figures that bound it.
#pragma once

#include <unistd.h>

#include <fstream>

namespace bench {

// Resident megabytes now, from /proc/self/statm (its second field counts pages).
inline double resident_megabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

}  // namespace bench
