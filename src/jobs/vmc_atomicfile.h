// Replacing a file so that a crash or power loss at any moment leaves either the old or the new content.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vmc {

// Writes the content to a temporary file in the same folder (readable by the owner only: the job file
// holds the POP3 password), flushes it to disk, runs beforeReplace (while
// the old file is still in place) and renames the temporary file over the path. Throws std::system_error
// with the failing step; the old file is then untouched and no temporary file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view content,
                         const std::function<void()>& beforeReplace = {});

// Reads a whole file; throws std::system_error when it cannot be read.
std::string ReadWholeFile(const std::string& path);

} // namespace vmc
