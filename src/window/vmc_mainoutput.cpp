// The main window's way to a run's output: the job's last or running run, or a run chosen in the history.
#include "vmc_main.h"
#include "vmc_outputwindow.h"

namespace vmc {

TwVelmorCronOutput& TwVelmorCronMain::ShownOutputWindow() {
    if (!fmOutput)
        fmOutput = new TwVelmorCronOutput(FSystem, this);
    fmOutput->show();
    fmOutput->raise();
    fmOutput->activateWindow();
    return *fmOutput;
}

void TwVelmorCronMain::acJobOutputExecute() {
    if (const TScheduledJob* job = SelectedJob())
        ShownOutputWindow().ShowJob(QString::fromStdString(job->Id()));
}

void TwVelmorCronMain::ShowRunOutput(int64_t runId) {
    ShownOutputWindow().ShowRun(runId);
}

} // namespace vmc
