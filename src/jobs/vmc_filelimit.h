// How many files the program may hold open.
#pragma once

namespace vmc {

// Raises the soft limit of open files to the hard limit, so that a thousand jobs due at once, each with
// its pipe and process descriptor, do not run out of them. Called once at start, before anything is
// opened; where the limit cannot be raised, the one in force stays.
void RaiseOpenFileLimit();

} // namespace vmc
