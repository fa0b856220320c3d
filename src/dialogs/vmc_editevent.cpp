#include "vmc_editevent.h"

#include "vmc_dlgfields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace vmc {
namespace {

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QRadioButton* NewRadio(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TEventPage::TEventPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsEvent"));
    cbAfterJob = new QComboBox(this);
    cbAfterJob->setObjectName(QStringLiteral("cbAfterJob"));
    cbAfterOutcome = new QComboBox(this);
    cbAfterOutcome->setObjectName(QStringLiteral("cbAfterOutcome"));
    for (TChainOutcome outcome : {coSucceeded, coFailed, coEnded})
        cbAfterOutcome->addItem(ToQString(ChainOutcomeText(outcome)));
    btAfterAdd = NewButton(this, QStringLiteral("btAfterAdd"), QStringLiteral("&Hinzufügen"));
    stAfterJobs = new QListWidget(this);
    stAfterJobs->setObjectName(QStringLiteral("stAfterJobs"));
    btAfterRemove = NewButton(this, QStringLiteral("btAfterRemove"), QStringLiteral("Ent&fernen"));
    rbAfterAll = NewRadio(this, QStringLiteral("rbAfterAll"), QStringLiteral("nach a&llen"));
    rbAfterAny = NewRadio(this, QStringLiteral("rbAfterAny"), QStringLiteral("nach ei&ner"));
    cbOnLogOn = NewCheckBox(this, QStringLiteral("cbOnLogOn"),
                            QStringLiteral("Bei der Anmeldung und beim Entsperren des &Bildschirms"));
    cbOnNetwork = NewCheckBox(this, QStringLiteral("cbOnNetwork"),
                              QStringLiteral("Wenn eine &Netzwerkverbindung hergestellt wird"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(NewLabel(this, QStringLiteral("Nach &Aufgabe:"), cbAfterJob), 0, 0);
    grid->addWidget(cbAfterJob, 0, 1);
    grid->addWidget(cbAfterOutcome, 0, 2);
    grid->addWidget(btAfterAdd, 0, 3);
    grid->addWidget(stAfterJobs, 1, 0, 2, 3);
    grid->addWidget(btAfterRemove, 1, 3);
    auto* several = new QHBoxLayout;
    several->addWidget(NewLabel(this, QStringLiteral("Bei mehreren Vorgängern ausführen:")));
    several->addWidget(rbAfterAll);
    several->addWidget(rbAfterAny);
    several->addStretch();
    grid->addLayout(several, 3, 0, 1, 4);
    grid->addWidget(cbOnLogOn, 4, 0, 1, 4);
    grid->addWidget(cbOnNetwork, 5, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    connect(btAfterAdd, &QPushButton::clicked, this, &TEventPage::btAfterAddClick);
    connect(btAfterRemove, &QPushButton::clicked, this, &TEventPage::btAfterRemoveClick);
}

void TEventPage::SetJobs(const TJobList* jobs, const std::string& selfId) {
    FJobs = jobs;
    cbAfterJob->clear();
    for (int i = 0; jobs && i < jobs->Count(); ++i)
        if (const TScheduledJob& job = *jobs->Items(i); job.Id() != selfId)
            cbAfterJob->addItem(ToQString(job.Title), ToQString(job.Id()));
    btAfterAdd->setEnabled(cbAfterJob->count() > 0);
}

void TEventPage::SetDefaults() {
    FLinks.clear();
    rbAfterAll->setChecked(true);
    cbOnLogOn->setChecked(false);
    cbOnNetwork->setChecked(false);
    ShowLinks();
}

void TEventPage::LoadFrom(const TScheduledJob& job) {
    FLinks = ChainLinks(job.Events);
    (job.Events.AfterAll ? rbAfterAll : rbAfterAny)->setChecked(true);
    cbOnLogOn->setChecked(job.Events.OnLogOn);
    cbOnNetwork->setChecked(job.Events.OnNetwork);
    ShowLinks();
}

void TEventPage::StoreTo(TScheduledJob& job) const {
    SetChainLinks(job.Events, FLinks);
    job.Events.AfterAll = rbAfterAll->isChecked();
    job.Events.OnLogOn = cbOnLogOn->isChecked();
    job.Events.OnNetwork = cbOnNetwork->isChecked();
}

// A predecessor is in the list once; adding it again changes the outcome it waits for.
void TEventPage::btAfterAddClick() {
    const TChainLink link{ToStdString(cbAfterJob->currentData().toString()),
                          static_cast<TChainOutcome>(cbAfterOutcome->currentIndex())};
    const auto same = std::find_if(FLinks.begin(), FLinks.end(),
                                   [&](const TChainLink& l) { return l.JobId == link.JobId; });
    if (same != FLinks.end())
        *same = link;
    else
        FLinks.push_back(link);
    ShowLinks();
    emit Changed();
}

void TEventPage::btAfterRemoveClick() {
    const int row = stAfterJobs->currentRow();
    if (row < 0 || row >= static_cast<int>(FLinks.size()))
        return;
    FLinks.erase(FLinks.begin() + row);
    ShowLinks();
    emit Changed();
}

void TEventPage::ShowLinks() {
    stAfterJobs->clear();
    static const TJobList NoJobs;
    for (const TChainLink& link : FLinks)
        stAfterJobs->addItem(ToQString(PredecessorText(FJobs ? *FJobs : NoJobs, link)));
    btAfterRemove->setEnabled(!FLinks.empty());
}

} // namespace vmc
