// Where the program keeps its files: the job file and its backup, the log file, screenshots and
// crash reports all live in one data folder and are named after the program file.
#pragma once

#include <string>
#include <string_view>

namespace vmc {

// The running program file (from /proc/self/exe).
std::string ProgramFile();

// How a program file set for tests keeps its files: beside itself, as a portable copy does (the
// temporary folder a test works in), or by the rule of DataFolder, as a copy found there would.
enum class TTestCopy { Portable, ByRule };
// Tests and tools point the rule at another program file; an empty path restores the real one.
void SetProgramFileForTests(std::string path, TTestCopy copy = TTestCopy::Portable);

// The marker of a portable copy beside the program file ("velmorCron.portable").
inline constexpr std::string_view PortableMarkerExtension = ".portable";

// The program file's own folder for a portable copy: that folder is writable and already holds the job
// file or the marker file, both named after the program file, or it is a CMake build folder or lies
// inside one. Every other copy uses $XDG_DATA_HOME/velmor, by default ~/.local/share/velmor, created when
// missing.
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
