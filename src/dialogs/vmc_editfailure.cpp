/*
 * Builds the editor page for a job's failure rules and moves those rules between a TScheduledJob
 * and the controls. The constructor creates the controls once; LoadFrom then fills them from a
 * job, and StoreTo writes them back without touching other fields of the job. The exit codes are
 * the one entry kept as free text: a validator limits what can be typed, and StoreTo parses the
 * text again because an unfinished list can still stand in the edit.
 */
#include "vmc_editfailure.h"

#include "vmc_dlgfields.h"
#include "vmc_exitcodes.h"
#include "vmc_retryplan.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValidator>

namespace vmc {
namespace {

// Only digits and separators can be typed, and no code past 255; a list that names no code yet is
// unfinished, and the job then keeps 0.
class TExitCodesValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the line edit refuse a keystroke, while Intermediate lets it stand as
    // unfinished input. Text set by the program is not refused this way, so LoadFrom can show
    // whatever the job yields.
    State validate(QString& input, int& /*pos*/) const override {
        const std::string text = ToStdString(input);
        if (ParseExitCodes(text))
            return Acceptable;
        // The pieces are tried one by one, so a single bad code rejects the input: in "0, 300" the
        // piece "300" is past 255. Text of separators alone has no pieces and reaches
        // Intermediate.
        for (const QString& piece :
             input.split(QRegularExpression(QStringLiteral("[ ,\\t]+")), Qt::SkipEmptyParts))
            if (!ParseExitCodes(ToStdString(piece)))
                return Invalid;
        return Intermediate;
    }
};

} // namespace

TFailurePage::TFailurePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsFehlerbehandlung"));
    edSuccessExitCodes = NewEdit(this, QStringLiteral("edSuccessExitCodes"));
    // The edit is the validator's parent and deletes it.
    edSuccessExitCodes->setValidator(new TExitCodesValidator(edSuccessExitCodes));
    edSuccessExitCodes->setPlaceholderText(QStringLiteral("0"));
    edRetryCount = NewSpinEdit(this, QStringLiteral("edRetryCount"), 0, MaxRetryCount);
    // The first interval starts at 1 minute, while the repeat count and the overdue hours may be
    // 0, which turns those features off.
    edRetryMinutes = NewSpinEdit(this, QStringLiteral("edRetryMinutes"), 1, MaxRetryMinutes);
    cbNotifyRecovery = NewCheckBox(this, QStringLiteral("cbNotifyRecovery"),
                                   QStringLiteral("Nach Fehlern wieder erfolgreich melden"));
    edOverdueHours = NewSpinEdit(this, QStringLiteral("edOverdueHours"), 0, MaxOverdueHours);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        NewRow({NewLabel(this, QStringLiteral("Als Erfolg gelten die Exitcodes:"), edSuccessExitCodes),
                edSuccessExitCodes}));
    layout->addWidget(NewRow({NewLabel(this, QStringLiteral("Bei Fehler wiederholen:"), edRetryCount),
                              edRetryCount, NewLabel(this, QStringLiteral("mal, erster Abstand")),
                              edRetryMinutes, NewLabel(this, QStringLiteral("Minuten"))}));
    layout->addWidget(cbNotifyRecovery);
    layout->addWidget(
        NewRow({NewLabel(this, QStringLiteral("Warnen, wenn länger als"), edOverdueHours), edOverdueHours,
                NewLabel(this, QStringLiteral("Stunden kein erfolgreicher Lauf"))}));
    auto* hint = NewLabel(this,
                          QStringLiteral("Jeder weitere Abstand ist doppelt so lang, höchstens 24 Stunden. "
                                         "0 Stunden: keine Warnung."),
                          nullptr, QStringLiteral("txFehlerbehandlung"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch();
}

QWidget* TFailurePage::NewRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        // The controls were created as children of the page; the row takes them over, so that they
        // move and are hidden with it.
        widget->setParent(row);
        layout->addWidget(widget);
    }
    layout->addStretch();
    return row;
}

// The defaults come from a freshly constructed job, so the page holds no second copy of them that
// could drift from TScheduledJob.
void TFailurePage::LoadNew() {
    TScheduledJob defaults(nullptr);
    LoadFrom(defaults);
}

void TFailurePage::LoadFrom(const TScheduledJob& job) {
    edSuccessExitCodes->setText(ToQString(ExitCodesText(job)));
    edRetryCount->setValue(job.RetryCount);
    edRetryMinutes->setValue(job.RetryMinutes);
    cbNotifyRecovery->setChecked(job.NotifyRecovery);
    edOverdueHours->setValue(job.OverdueHours);
}

void TFailurePage::StoreTo(TScheduledJob& job) const {
    const auto codes = ParseExitCodes(ToStdString(edSuccessExitCodes->text()));
    // An empty string is stored when the text does not parse, so a half-typed list never reaches
    // the job.
    job.SuccessExitCodes = codes ? StoredExitCodes(*codes) : std::string();
    job.RetryCount = edRetryCount->value();
    job.RetryMinutes = edRetryMinutes->value();
    job.NotifyRecovery = cbNotifyRecovery->isChecked();
    job.OverdueHours = edOverdueHours->value();
}

} // namespace vmc
