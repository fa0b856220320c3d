#include "vmc_cli.h"

#include "vmc_cliargs.h"
#include "vmc_clicommands.h"
#include "vmc_crashreport.h"
#include "vmc_jobfile.h"
#include "vmc_paths.h"

#include <QCoreApplication>

#include <cstdio>

namespace vmc {
namespace {

// The program's name in its messages: the window's program or the daemon.
const char* ProgramName = "velmorCron";

// The calls the help shows, after the program's name; the window's program also starts without a switch.
const char* const UsageForms[] = {"--headless",
                                  "--list [--json]",
                                  "--check DATEI",
                                  "--run TITEL [--record]",
                                  "--export-systemd ORDNER",
                                  "--export-kubernetes ORDNER --image ABBILD [--namespace NS]",
                                  "--import-crontab [DATEI|-] [--system] [--dry-run]",
                                  "--output TITEL [--run N | --follow]",
                                  "--help | --version"};

const char* const WindowNote =
    "\nOhne diese Schalter öffnet velmorCron sein Fenster; /A schaltet den Aufgabenplaner gleich ein.\n";

const char* const DaemonNote =
    "\nvelmorcrond ist velmorCron ohne Fenster, für Rechner ohne Desktop; es teilt Aufgabendatei und\n"
    "Protokoll mit dem Fenster, und nur eine der beiden Kopien plant zur selben Zeit.\n";

const char* const SwitchesText =
    "\n"
    "  --headless               Aufgabenplaner ohne Fenster und ohne Bildschirm, etwa als systemd-Dienst;\n"
    "                           jeder Protokolleintrag erscheint auch auf der Standardausgabe.\n"
    "                           Ende mit SIGTERM, SIGINT oder SIGHUP; die Aufgabendatei wird gespeichert.\n"
    "  --list                   Aufgaben mit Zeitplan, nächstem und letztem Lauf und letztem Ergebnis\n"
    "  --list --json            dasselbe als JSON\n"
    "  --check DATEI            Aufgabendatei prüfen und jeden Fehler mit seinem Element nennen;\n"
    "                           die Datei wird nie geschrieben.\n"
    "  --run TITEL              Aufgabe sofort ausführen, ihre Ausgabe zeigen, Mails wie eingestellt\n"
    "  --run TITEL --record     dasselbe, und der Lauf wird in der Aufgabendatei und im Verlauf vermerkt\n"
    "  --export-systemd ORDNER  für jede aktive Aufgabe eine .service- und eine .timer-Einheit schreiben;\n"
    "                           Einheiten früherer Exporte ohne Aufgabe werden entfernt\n"
    "  --export-kubernetes ORDNER --image ABBILD [--namespace NS]\n"
    "                           für jede aktive Aufgabe einen Kubernetes-CronJob (ORDNER/NAME.yaml),\n"
    "                           dessen Container aus ABBILD das Programm startet\n"
    "  --import-crontab [DATEI|-] [--system] [--dry-run]\n"
    "                           jede Zeile einer crontab (ohne DATEI oder mit - von der Standardeingabe)\n"
    "                           als Aufgabe anlegen, die zu denselben Zeiten läuft wie unter cron;\n"
    "                           schon vorhandene Aufgaben kommen nicht doppelt, jede nicht übernommene\n"
    "                           Zeile steht mit ihrem Grund auf der Standardfehlerausgabe. --system: jede\n"
    "                           Zeile nennt nach den Zeitfeldern ihren Benutzer (so lesen sich /etc/crontab\n"
    "                           und /etc/cron.d/* von selbst); --dry-run zeigt nur, was angelegt würde\n"
    "  --output TITEL           die Ausgabe des letzten Laufs der Aufgabe, jede Zeile mit ihrer Uhrzeit\n"
    "  --output TITEL --run N   dasselbe für den N-ten Lauf davor (--run 1 ist der vorletzte Lauf)\n"
    "  --output TITEL --follow  die Ausgabe der laufenden Aufgabe, Zeile für Zeile, bis der Lauf endet;\n"
    "                           läuft sie nicht, die ihres letzten Laufs\n"
    "  -h, --help               diese Hilfe\n"
    "  --version                Version des Programms\n"
    "\n"
    "Exitcodes: 0 in Ordnung, 1 Aufgabendatei nicht vollständig lesbar oder nicht schreibbar,\n"
    "2 falsche Argumente, 3 Sperre gegen eine zweite Kopie nicht möglich. --run endet mit dem\n"
    "Exitcode der Aufgabe; 124 nach Überschreiten der max. Wartezeit, 127, wenn das Programm nicht\n"
    "startet.\n";

// The lead is spent on the first line and then replaced by eight blanks, the width of "Aufruf: ",
// so that the calls line up. For the window's program the first line is the call with /A, for the
// daemon it is --headless.
void PrintHelp(TCliProgram program) {
    const char* lead = "Aufruf: ";
    if (program == TCliProgram::Window) {
        std::printf("%s%s [/A]\n", lead, ProgramName);
        lead = "        ";
    }
    for (const char* form : UsageForms) {
        std::printf("%s%s %s\n", lead, ProgramName, form);
        lead = "        ";
    }
    std::fputs(program == TCliProgram::Window ? WindowNote : DaemonNote, stdout);
    std::fputs(SwitchesText, stdout);
}

// argv[0] is the program itself and is skipped: "velmorcrond --run Backup" has argc 3 and yields
// --run and Backup.
std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

int Dispatch(const TCliRequest& request, TCliProgram program) {
    switch (request.Mode) {
    case TCliMode::Headless:
        return RunHeadless();
    case TCliMode::List:
        return ListJobs(request.Json);
    case TCliMode::Check:
        return CheckJobFile(request.Value);
    case TCliMode::Run:
        return RunJob(request.Value, request.Record);
    case TCliMode::ExportSystemd:
        return ExportSystemd(request.Value);
    case TCliMode::ExportKubernetes:
        return ExportKubernetes(request.Value, request.Image, request.Namespace);
    case TCliMode::ImportCrontab:
        return ImportCrontabFile(request.Value, request.System, request.DryRun);
    case TCliMode::Output:
        return ShowOutput(request.Value, request.Before.empty() ? 0 : std::stoi(request.Before),
                          request.Follow);
    case TCliMode::Help:
        PrintHelp(program);
        return ExitOk;
    case TCliMode::Version:
        std::printf("%s %s\n", ProgramName, VMC_VERSION);
        return ExitOk;
    }
    return ExitArguments;
}

} // namespace

// Errors go to stderr, so the table or JSON on stdout stays usable in a pipe.
void PrintError(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, qUtf8Printable(text));
}

void PrintOut(const QString& text) {
    std::fputs(qUtf8Printable(text + u'\n'), stdout);
}

bool LoadJobFile(TJobStorage& storage) {
    try {
        storage.Load(TJobStorage::lfReading);
    } catch (const EJobFileError&) {
        // the storage keeps the reason
    }
    if (!storage.LoadComplete())
        PrintError(QString::fromStdString(storage.LoadError()));
    return storage.LoadComplete();
}

// An empty result is possible for the window's program alone: "velmorCron /A" holds no mode switch
// and gives none, while velmorcrond without one ends with ExitArguments. The daemon's main relies
// on this when it calls value() unchecked.
std::optional<int> RunWithoutWindow(int argc, char** argv, TCliProgram program) {
    if (program == TCliProgram::Daemon)
        ProgramName = "velmorcrond";
    const std::optional<TCliRequest> request = ParseCliArguments(Arguments(argc, argv));
    if (!request && program == TCliProgram::Daemon) {
        PrintError(
            "Ohne Fenster braucht das Programm einen Schalter wie --headless (--help zeigt die Aufrufe)");
        return ExitArguments;
    }
    if (!request)
        return std::nullopt;
    // Failed sets no Mode, so a request with an error must not get as far as Dispatch.
    if (!request->Error.empty()) {
        PrintError(QString::fromStdString(request->Error) + " (--help zeigt die Aufrufe)");
        return ExitArguments;
    }
    // The modes that may run for hours leave a report when they crash, as the window does.
    if (request->Mode == TCliMode::Headless || request->Mode == TCliMode::Run)
        InstallCrashReporter(argc, argv, DataFolder());
    // QCoreApplication keeps a reference to argc; the parameter outlives app, which is destroyed
    // on return, after the mode has ended.
    const QCoreApplication app(argc, argv);
    // Both programs use the same name here; Qt would otherwise take the executable's.
    QCoreApplication::setApplicationName("velmorCron");
    return Dispatch(*request, program);
}

} // namespace vmc
