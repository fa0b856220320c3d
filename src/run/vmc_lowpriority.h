// A run at low priority: the program is started through nice and ionice, which set the priority and the
// I/O class idle in the child and then replace themselves by the program, so its pid, its exit code and
// its /proc entry stay the program's own.
#pragma once

#include <string>
#include <vector>

namespace vmc {

inline constexpr int LowPriorityNice = 10;

// Puts the wrapper in front of the arguments, the program first and resolved. The wrapper would start
// even when the program cannot be run and end with its own code (127, 126), which would read as the
// program's; so the program is checked here first and the error number returned, 0 when all is well.
int WrapLowPriority(std::vector<std::string>& arguments);

} // namespace vmc
