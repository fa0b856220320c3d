// A job file checked with the program's own reader, for a file edited by hand or by a script.
#include "vmc_atomicfile.h"
#include "vmc_clicommands.h"
#include "vmc_jobfile.h"

#include <system_error>

namespace vmc {

int CheckJobFile(const std::string& path) {
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const std::system_error& e) {
        PrintError(QString::fromStdString(path + ": " + e.code().message()));
        return ExitJobFile;
    }
    const std::vector<std::string> problems = CheckJobDocument(text);
    for (const std::string& problem : problems)
        PrintOut(QString::fromStdString(path + ": " + problem));
    if (problems.empty())
        PrintOut(QString::fromStdString(path + ": vollständig lesbar"));
    return problems.empty() ? ExitOk : ExitJobFile;
}

} // namespace vmc
