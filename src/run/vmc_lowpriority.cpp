#include "vmc_lowpriority.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vmc {

int WrapLowPriority(std::vector<std::string>& arguments) {
    std::string& program = arguments.front();
    if (program.find('/') == std::string::npos)
        return ENOENT; // found neither in the working folder nor on PATH
    std::error_code ec;
    if (std::filesystem::is_directory(program, ec))
        return EACCES;
    if (::access(program.c_str(), X_OK) != 0)
        return errno;
    // The child changes into the working folder before the wrapper looks for the program.
    program = std::filesystem::absolute(program, ec).string();
    arguments.insert(arguments.begin(), {"/usr/bin/nice", "-n", std::to_string(LowPriorityNice),
                                         "/usr/bin/ionice", "-c", "3", "--"});
    return 0;
}

} // namespace vmc
