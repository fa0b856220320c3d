// Where the program of a job lies, found one way for starting it, for its icon and for the editor.
#pragma once

#include <string>

namespace vmc {

// The file a job's program names. A path with a "/" is taken relative to the working folder; a bare
// name is the file of that name in the working folder when there is one, else the first executable
// of that name on PATH. A name found nowhere comes back as it is, so that starting it fails with the
// system's own reason.
std::string ResolveProgram(const std::string& command, const std::string& directory);

} // namespace vmc
