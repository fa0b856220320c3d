#include "vmc_editconditions.h"

#include "vl_fodlg.h"
#include "vmc_dlgfields.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace vmc {

TConditionPage::TConditionPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsBedingungen"));
    cbOnlyOnMains =
        NewCheckBox(this, QStringLiteral("cbOnlyOnMains"), QStringLiteral("Nur am &Stromnetz starten"));
    txMainsAnswer = NewLabel(this, {}, nullptr, QStringLiteral("txMainsAnswer"));
    cbEndOnBattery = NewCheckBox(this, QStringLiteral("cbEndOnBattery"),
                                 QStringLiteral("&Beenden, wenn der Computer auf Akkubetrieb wechselt"));
    cbOnlyOnNetwork = NewCheckBox(this, QStringLiteral("cbOnlyOnNetwork"),
                                  QStringLiteral("Nur mit &Netzwerkverbindung starten"));
    txNetworkAnswer = NewLabel(this, {}, nullptr, QStringLiteral("txNetworkAnswer"));
    cbNotMetered = NewCheckBox(this, QStringLiteral("cbNotMetered"),
                               QStringLiteral("nicht über &getaktete Verbindungen"));
    cbRequiredFolder = NewCheckBox(this, QStringLiteral("cbRequiredFolder"),
                                   QStringLiteral("Nur starten, wenn dieser &Ordner vorhanden ist:"));
    edRequiredFolder = NewEdit(this, QStringLiteral("edRequiredFolder"));
    btRequiredFolder = NewPickerButton(this, QStringLiteral("btRequiredFolder"));
    edConditionWaitHours =
        NewSpinEdit(this, QStringLiteral("edConditionWaitHours"), 0, MaxConditionWaitHours);
    cbLowPriority = NewCheckBox(this, QStringLiteral("cbLowPriority"),
                                QStringLiteral("&Mit niedriger Priorität ausführen"));
    cbPreventSleep = NewCheckBox(this, QStringLiteral("cbPreventSleep"),
                                 QStringLiteral("R&uhezustand verhindern, solange die Aufgabe läuft"));
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewRow({cbOnlyOnMains, txMainsAnswer}));
    layout->addWidget(NewRow({cbEndOnBattery}, indent));
    layout->addWidget(NewRow({cbOnlyOnNetwork, txNetworkAnswer}));
    layout->addWidget(NewRow({cbNotMetered}, indent));
    layout->addWidget(NewRow({cbRequiredFolder}));
    auto* folder = NewRow({edRequiredFolder, btRequiredFolder}, indent);
    folder->layout()->removeItem(folder->layout()->itemAt(folder->layout()->count() - 1));
    layout->addWidget(folder);
    layout->addWidget(NewRow({NewLabel(this, QStringLiteral("&Warten, höchstens"), edConditionWaitHours),
                              edConditionWaitHours,
                              NewLabel(this, QStringLiteral("Stunden, dann diesen Lauf auslassen"))}));
    auto* hint =
        NewLabel(this,
                 QStringLiteral("Ein fälliger Lauf wartet, bis alle gewählten Bedingungen erfüllt sind. "
                                "0 Stunden: ein Lauf, dessen Bedingungen nicht erfüllt sind, wird "
                                "sofort ausgelassen. „Jetzt ausführen“ wartet nie."),
                 nullptr, QStringLiteral("txBedingungen"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(NewRow({cbLowPriority}));
    layout->addWidget(NewRow({cbPreventSleep}));
    layout->addStretch();
    for (QCheckBox* box : {cbOnlyOnMains, cbOnlyOnNetwork, cbRequiredFolder})
        connect(box, &QCheckBox::toggled, this, &TConditionPage::UpdateControls);
    connect(btRequiredFolder, &QPushButton::clicked, this, &TConditionPage::btRequiredFolderClick);
    // The services are asked without waiting; their answers fill in the notes when they come.
    connect(&FServices, &TConditionWatcher::Changed, this, &TConditionPage::UpdateControls);
    FServices.Listen(QDBusConnection::systemBus());
    UpdateControls();
}

QWidget* TConditionPage::NewRow(std::initializer_list<QWidget*> widgets, int indent) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(indent, 0, 0, 0);
    for (QWidget* widget : widgets) {
        widget->setParent(row);
        layout->addWidget(widget);
    }
    layout->addStretch();
    return row;
}

void TConditionPage::UpdateControls() {
    cbEndOnBattery->setEnabled(cbOnlyOnMains->isChecked());
    cbNotMetered->setEnabled(cbOnlyOnNetwork->isChecked());
    edRequiredFolder->setEnabled(cbRequiredFolder->isChecked());
    btRequiredFolder->setEnabled(cbRequiredFolder->isChecked());
    txMainsAnswer->setText(FServices.NoAnswerText(ckMains));
    txNetworkAnswer->setText(FServices.NoAnswerText(ckNetwork));
}

void TConditionPage::btRequiredFolderClick() {
    QString folder = edRequiredFolder->text();
    if (ExecuteFolderDialog(this, folder))
        edRequiredFolder->setText(folder);
}

void TConditionPage::LoadNew() {
    const TScheduledJob defaults(nullptr);
    LoadFrom(defaults);
}

void TConditionPage::LoadFrom(const TScheduledJob& job) {
    cbOnlyOnMains->setChecked(job.OnlyOnMains);
    cbEndOnBattery->setChecked(job.EndOnBattery);
    cbOnlyOnNetwork->setChecked(job.OnlyOnNetwork);
    cbNotMetered->setChecked(job.NotMetered);
    cbRequiredFolder->setChecked(!job.RequiredFolder.empty());
    edRequiredFolder->setText(ToQString(job.RequiredFolder));
    edConditionWaitHours->setValue(job.ConditionWaitHours);
    cbLowPriority->setChecked(job.LowPriority);
    cbPreventSleep->setChecked(job.PreventSleep);
    UpdateControls();
}

// A folder box ticked with an empty field asks for no folder.
void TConditionPage::StoreTo(TScheduledJob& job) const {
    job.OnlyOnMains = cbOnlyOnMains->isChecked();
    job.EndOnBattery = job.OnlyOnMains && cbEndOnBattery->isChecked();
    job.OnlyOnNetwork = cbOnlyOnNetwork->isChecked();
    job.NotMetered = job.OnlyOnNetwork && cbNotMetered->isChecked();
    job.RequiredFolder =
        cbRequiredFolder->isChecked() ? ToStdString(edRequiredFolder->text().trimmed()) : std::string();
    job.ConditionWaitHours = edConditionWaitHours->value();
    job.LowPriority = cbLowPriority->isChecked();
    job.PreventSleep = cbPreventSleep->isChecked();
}

} // namespace vmc
