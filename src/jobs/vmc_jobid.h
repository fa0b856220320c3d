// The identities of jobs: random UUIDs (version 4), so that jobs made on different computers or in
// different files never share one.
#pragma once

#include <string>

namespace vmc {

// "1b4e28ba-2fa1-4d2e-8f3c-5a6b7c8d9e0f": lower-case hexadecimal digits in the groups of RFC 4122.
std::string NewJobId();

} // namespace vmc
