// Where the program keeps its files: the job file and its backup, the log file, screenshots and
// crash reports all live in one data folder and are named after the program file.
#pragma once

#include <string>
#include <string_view>

namespace vmc {

// The running program file (from /proc/self/exe).
std::string ProgramFile();
// Tests and tools point the rule at another program file; an empty path restores the real one.
void SetProgramFileForTests(std::string path);

// The program file's own folder when it is writable (a build folder, a portable copy), otherwise
// $XDG_DATA_HOME/velmor, by default ~/.local/share/velmor; created when missing.
std::string DataFolder();
// The user's own data folder, $XDG_DATA_HOME/velmor, by default ~/.local/share/velmor, whatever folder
// the program file is in; not created here.
std::string UserDataFolder();

// A file in the data folder named after the program file with the given extension (".xml", ".bak", ".log").
std::string DataFilePath(std::string_view extension);
// The daemon keeps the window program's files: they are named after this program file name instead of
// its own, in the same folder.
void NameDataFilesAfter(std::string programName);

std::string JobFilePath();
std::string JobBackupPath();
// The run history's database.
std::string HistoryFilePath();

// The path with its extension replaced ("/a/b.xml", ".bak" -> "/a/b.bak").
std::string ChangeFileExt(std::string_view path, std::string_view extension);

} // namespace vmc
