// Numbers as text with a decimal point whatever the C locale says: the windowing toolkit
// sets it from the environment, where printf's "%.1f" writes "1,5" under German.
#pragma once

#include <string>

namespace core {

// `value` rounded to `decimals` places after the point, as "%.{decimals}f" prints it
// under the "C" locale.
std::string fixed_decimals(double value, int decimals);

}  // namespace core
