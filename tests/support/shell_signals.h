// A shell line that prints the shell's own signal masks, for tests of what a child inherits.
#pragma once

namespace test_support {

// Prints the "SigBlk:" and "SigIgn:" lines of the shell's own status, with builtins only:
// while a shell waits for a child of its own, it blocks every signal for a moment, so a
// child (grep, say) reading the shell's status may see that passing mask instead.
inline constexpr const char* kPrintShellSignalMasks =
    "while read -r k v; do case $k in SigBlk:|SigIgn:) printf '%s\\t%s\\n' \"$k\" \"$v\";; "
    "esac; done </proc/$$/status";

}  // namespace test_support
