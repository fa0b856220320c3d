// What a user waits for in the dialog library: a question of the message dialog from the call until its
// answer, the about box coming up filled, and the picker filter prepared for Qt's file dialog.
#include "vl_about.h"
#include "vl_filefilter.h"
#include "vl_message.h"
#include "vl_projinfo.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace vmc;

void BM_MessageDialogQuestion(benchmark::State& state) {
    for (auto _ : state) {
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        benchmark::DoNotOptimize(VmMessageDlg("Geplante Aufgabe löschen", "Soll die Aufgabe gelöscht werden?",
                                              vkConfirmation, {vbYes, vbNo}));
    }
}
BENCHMARK(BM_MessageDialogQuestion)->Unit(benchmark::kMillisecond);

void BM_AboutBoxCreateAndFill(benchmark::State& state) {
    TVmProjectInfo info;
    info.SetProjectName("velmorCron");
    info.ProjectIdent = "vmcron";
    info.UseVersionInfo = true;
    info.Loaded();
    for (auto _ : state) {
        TwVelmorAboutV3 box(nullptr);
        box.Fill(info);
        benchmark::DoNotOptimize(box.grab());
    }
}
BENCHMARK(BM_AboutBoxCreateAndFill)->Unit(benchmark::kMillisecond);

void BM_ParseFilter(benchmark::State& state) {
    const QString filter = "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*";
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseFilter(filter));
}
BENCHMARK(BM_ParseFilter);

} // namespace
