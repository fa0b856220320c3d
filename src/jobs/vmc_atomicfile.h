// Whole files: reading one, writing all of a content, and replacing a file so that a crash or power loss
// at any moment leaves either the old or the new content.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vmc {

// Writes the content to a new file "<path>.XXXXXX" (six random letters or digits) readable by the owner
// only, since the job file holds the POP3 password, and flushes it to disk. Returns its name. Throws
// std::system_error; no temporary file is then left behind.
std::string WriteTempFile(const std::string& path, std::string_view content);

// Renames a temporary file over target; when that fails the temporary file is removed and
// std::system_error thrown.
void ReplaceWithTempFile(const std::string& temp, const std::string& target);

// Writes the content to a temporary file beside the path, runs beforeReplace (while the old file is still in
// place) and renames the temporary file over the path. Throws std::system_error with the failing step; the
// old file is then untouched and no temporary file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view content,
                         const std::function<void()>& beforeReplace = {});

// Removes the temporary files that writes to the path left behind when the writing process was killed:
// regular files named exactly like WriteTempFile names them. Nothing else is touched, and only a process
// that is the sole writer of the path may call this, or it would take another writer's file away.
void RemoveStaleTempFiles(const std::string& path);

// Whether a read follows a symbolic link at the path itself.
enum class TLinks { Follow, Refuse };

// Reads a whole file; throws std::system_error when it cannot be read, or with TLinks::Refuse when the
// path is a symbolic link (ELOOP).
std::string ReadWholeFile(const std::string& path, TLinks links = TLinks::Follow);

// Writes all of the content, again after a partial or interrupted write; false when a write fails, with
// errno telling why. It calls nothing but write(), so a signal handler may use it.
bool WriteAll(int fd, std::string_view content);

} // namespace vmc
