// The program entry: the start time first, then the modes without a window, which must not meet a
// display or widgets, then the one copy per user, the main window and its event loop, and the orderly end.
#include "vl_message.h"
#include "vl_qttexts.h"
#include "vmc_application.h"
#include "vmc_childprocess.h"
#include "vmc_cli.h"
#include "vmc_clicommands.h"
#include "vmc_clock.h"
#include "vmc_crashreport.h"
#include "vmc_cronsystem.h"
#include "vmc_display.h"
#include "vmc_endsignals.h"
#include "vmc_filelimit.h"
#include "vmc_instance.h"
#include "vmc_main.h"
#include "vmc_paths.h"
#include "vmc_screengrab.h"

#include <memory>
#include <optional>

namespace {

// A display that is set but cannot be reached shows while the application object is made. The
// application keeps a reference to argc.
std::unique_ptr<vmc::TvmApplication> CreateApplication(int& argc, char** argv) {
    const vmc::TDisplayGuard guard;
    return std::make_unique<vmc::TvmApplication>(argc, argv);
}

// Without the lock the program must not run. Started from a desktop menu, only a message box is seen.
int RefuseToStart(const std::string& reason, int& argc, char** argv) {
    vmc::PrintError(QString::fromStdString(reason));
    if (!vmc::DisplayConfigured(argc, argv))
        return vmc::ExitInstanceLock;
    const auto app = CreateApplication(argc, argv);
    vmc::VmMessageDlg("velmorCron startet nicht", QString::fromStdString(reason), vmc::vkError, {vmc::vbOk});
    return vmc::ExitInstanceLock;
}

} // namespace

int main(int argc, char** argv) {
    vmc::SetProgramStartTime(vmc::Now());
    vmc::RaiseOpenFileLimit();
    if (const std::optional<int> exitCode = vmc::RunWithoutWindow(argc, argv, vmc::TCliProgram::Window))
        return *exitCode;
    const vmc::TSingleInstance instance(vmc::InstanceName);
    if (instance.AlreadyRunning())
        return 0;
    if (!instance.Error().empty())
        return RefuseToStart(instance.Error(), argc, argv);
    if (!vmc::DisplayConfigured(argc, argv))
        return vmc::NoDisplayExitCode;
    vmc::InstallCrashReporter(argc, argv, vmc::DataFolder());
    const auto app = CreateApplication(argc, argv);
    vmc::InstallScreenGrab();
    // No display name: Qt would append it to every window caption, and captions are the program's own.
    QApplication::setApplicationName("velmorCron");
    // Wayland compositors and task bars find the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(VMC_APP_ID);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString problem = vmc::UseGermanQtTexts(*app); !problem.isEmpty())
        qWarning("velmorCron: %s", qUtf8Printable(problem));
    // Before the first job of this image starts: jobs of the image before a crash restart are children too.
    vmc::TChildProcess::ReapInherited();
    // Before the window: its start-up may show a message, and a termination signal must end that too.
    vmc::TEndSignals endSignals;
    // The system outlives the window, whose views show its jobs.
    vmc::TCronSystem system;
    auto window =
        std::make_unique<vmc::TwVelmorCronMain>(system, QApplication::arguments().mid(1), &endSignals);
    // exit() rather than quit(): quitting would first ask the windows to close, which only hides this one.
    QObject::connect(window.get(), &vmc::TwVelmorCronMain::EndOfProgram, [] { QApplication::exit(0); });
    int result = 0;
    if (!window->EndRequested()) {
        window->show();
        result = QApplication::exec();
    }
    window.reset();
    return result;
}
