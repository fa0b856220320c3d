#include "vmc_filelimit.h"

#include <sys/resource.h>

namespace vmc {

// The program watches its descriptors with poll(), never with select(), so descriptors beyond 1024 are
// safe for it.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace vmc
