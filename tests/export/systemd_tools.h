// systemd's own tools on the units the export writes: its check, its calendar and the user manager's
// parser, which says what a unit's ExecStart= runs.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace vmc::test {

inline const char* const UserManager = "/lib/systemd/systemd";

inline bool HaveSystemdAnalyze() {
    return !QStandardPaths::findExecutable("systemd-analyze").isEmpty();
}

inline QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

inline QString SystemdAnalyze(const QStringList& arguments, int* exitCode = nullptr) {
    return RunTool("systemd-analyze", arguments, exitCode);
}

// One word of the manager's "Command Line:" dump: plain, or in double quotes with C escapes and "\$".
inline std::string DecodeDumpWord(const std::string& text, size_t& p) {
    std::string word;
    if (text[p] != '"') {
        while (p < text.size() && text[p] != ' ')
            word += text[p++];
        return word;
    }
    for (++p; p < text.size() && text[p] != '"'; ++p) {
        if (text[p] != '\\') {
            word += text[p];
            continue;
        }
        const char c = text[++p];
        static const std::string Plain = "\\\"$`'", Letters = "abfnrtv", Codes = "\a\b\f\n\r\t\v";
        if (Plain.find(c) != std::string::npos)
            word += c;
        else if (Letters.find(c) != std::string::npos)
            word += Codes[Letters.find(c)];
        else if (c == 'x') {
            word += static_cast<char>(std::stoi(text.substr(p + 1, 2), nullptr, 16));
            p += 2;
        } else {
            word += static_cast<char>(std::stoi(text.substr(p, 3), nullptr, 8));
            p += 2;
        }
    }
    ++p;
    return word;
}

// The arguments the user manager would start for the service in folder, as its own reading of
// ExecStart= gives them; no value when it did not load the command. The exported units turn off the
// replacement of variables at the start (":"), which the test mode does not show, so these are exactly
// what the program gets. The manager's test mode refuses to run as root, so root lends it to the user
// nobody.
inline std::optional<std::vector<std::string>> ManagerArguments(const QString& folder,
                                                                const std::string& unit) {
    QTemporaryDir runtime;
    QStringList command{"env",
                        "HOME=" + runtime.path(),
                        "XDG_RUNTIME_DIR=" + runtime.path(),
                        "SYSTEMD_UNIT_PATH=" + folder + ":",
                        UserManager,
                        "--test",
                        "--user",
                        QString::fromStdString("--unit=" + unit),
                        "--log-target=console",
                        "--log-level=err"};
    if (::getuid() == 0) {
        RunTool("chown", {"-R", "nobody", runtime.path(), folder});
        RunTool("chmod", {"a+rx", folder, QFileInfo(folder).path()});
        command = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups"} + command;
        command.prepend("setpriv");
    }
    const QString dump = RunTool(command.takeFirst(), command);
    const qsizetype unitAt = dump.indexOf(QString::fromStdString("-> Unit " + unit + ":"));
    const qsizetype lineAt = dump.indexOf("Command Line: ", unitAt);
    const qsizetype nextUnit = dump.indexOf("-> Unit ", unitAt + 1);
    if (unitAt < 0 || lineAt < 0 || (nextUnit >= 0 && lineAt > nextUnit))
        return std::nullopt;
    const std::string line = dump.mid(lineAt + 14, dump.indexOf('\n', lineAt) - lineAt - 14).toStdString();
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size(); ++i)
        words.push_back(DecodeDumpWord(line, i));
    return words;
}

} // namespace vmc::test
