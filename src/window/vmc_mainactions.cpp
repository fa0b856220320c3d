#include "vmc_mainactions.h"

#include "vmc_mainimages.h"

#include <QKeySequence>

namespace vmc {
namespace {

// The rows of ActionTable fill these fields by position, so a changed order here has to be
// repeated in every row.
struct TActionInfo {
    QAction* TMainActions::*Member;
    const char* Name;
    const char* Category;
    QString Caption;
    QKeySequence Shortcut;
    QString Hint;
    int Image;
    bool Checkable;
};

const TActionInfo ActionTable[] = {
    {&TMainActions::acFileWatchdog, "acFileWatchdog", "Datei", "&Aufgabenplaner aktiv",
     QKeySequence("Shift+F9"), "Den automatischen Aufgabenplaner aktivieren bzw. deaktivieren.", 9, true},
    {&TMainActions::acFileSettings,
     "acFileSettings",
     "Datei",
     "&Einstellungen...",
     {},
     "Die Programmeinstellungen bearbeiten.",
     10,
     false},
    {&TMainActions::acFileCrontabImport,
     "acFileCrontabImport",
     "Datei",
     "&Crontab importieren...",
     {},
     "Die Zeilen einer crontab-Datei als geplante Aufgaben übernehmen.",
     -1,
     false},
    {&TMainActions::acFileHistoryExport,
     "acFileHistoryExport",
     "Datei",
     "Verlauf e&xportieren...",
     {},
     "Die Läufe des angezeigten Zeitraums als CSV-Datei speichern.",
     -1,
     false},
    {&TMainActions::acFileExit, "acFileExit", "Datei", "&Beenden", QKeySequence("Ctrl+X"),
     "Das Programm beenden.", 0, false},
    {&TMainActions::acJobNew, "acJobNew", "Aufgaben", "&Neue Aufgabe...", QKeySequence("Ctrl+N"),
     "Eine neue geplante Aufgabe anlegen.", 2, false},
    {&TMainActions::acJobEdit,
     "acJobEdit",
     "Aufgaben",
     "&Eigenschaften...",
     {},
     "Die Eigenschaften der markierten Aufgabe bearbeiten.",
     3,
     false},
    {&TMainActions::acJobDelete, "acJobDelete", "Aufgaben", "&Löschen", QKeySequence("Ctrl+L"),
     "Die markierte Aufgabe löschen.", 4, false},
    {&TMainActions::acJobLastRun,
     "acJobLastRun",
     "Aufgaben",
     "Zuletzt ausgeführt...",
     {},
     "Ändern von Datum und Uhrzeit des letzten Programmlaufes",
     20,
     false},
    {&TMainActions::acJobExecute, "acJobExecute", "Aufgaben", "&Jetzt ausführen", QKeySequence("Ctrl+F9"),
     "Die markierte Aufgabe sofort ausführen.", 5, false},
    {&TMainActions::acJobAbort, "acJobAbort", "Aufgaben", "&Abbrechen", QKeySequence("Ctrl+F2"),
     "Die Überwachung der markierten laufenden Aufgabe beenden.", 6, false},
    {&TMainActions::acJobOutput,
     "acJobOutput",
     "Aufgaben",
     "Aus&gabe anzeigen",
     {},
     "Die Ausgabe des laufenden oder letzten Laufs der markierten Aufgabe anzeigen.",
     -1,
     false},
    {&TMainActions::acJobSuspended,
     "acJobSuspended",
     "Aufgaben",
     "Aufgabe a&usgesetzt",
     {},
     "Setzt die Aufgabe aus bzw. hebt die Aussetzung wieder auf.",
     7,
     true},
    {&TMainActions::acViewToolbar, "acViewToolbar", "Ansicht", "&Symbolleiste", {}, {}, -1, false},
    {&TMainActions::acHelpHomepage,
     "acHelpHomepage",
     "Hilfe",
     "&" + PublisherSiteName + "-Homepage",
     {},
     "Die " + PublisherSiteName + "-Homepage in Ihrem Web-Browser anzeigen.",
     25,
     false},
    {&TMainActions::acHelpUpdateCheck,
     "acHelpUpdateCheck",
     "Hilfe",
     "Nach Programm&updates suchen...",
     {},
     "Startet Ihren Internet-Browser und prüft ob Programm-Updates verfügbar sind",
     26,
     false},
    {&TMainActions::acHelpAbout,
     "acHelpAbout",
     "Hilfe",
     "&Info...",
     {},
     "Informationen zum Programm anzeigen.",
     1,
     false},
    {&TMainActions::acTrayRestore, "acTrayRestore", "Tray", "velmorCron &anzeigen", {}, {}, -1, false},
};

constexpr const char* CategoryProperty = "category";
constexpr const char* ImageProperty = "imageIndex";

} // namespace

TMainActions::TMainActions(QObject* parent) : QObject(parent) {
    for (const TActionInfo& info : ActionTable) {
        auto* action = new QAction(info.Caption, this);
        action->setObjectName(info.Name);
        action->setProperty(CategoryProperty, QString(info.Category));
        action->setShortcut(info.Shortcut);
        // Without a hint the caption serves as the tool tip, freed of its mnemonic mark:
        // "&Symbolleiste" becomes "Symbolleiste". The copy is needed because remove changes the
        // string in place and the table is constant. The status tip stays empty in that case.
        action->setToolTip(info.Hint.isEmpty() ? QString(info.Caption).remove('&') : info.Hint);
        action->setStatusTip(info.Hint);
        action->setCheckable(info.Checkable);
        SetImageIndex(action, info.Image);
        // Member is a pointer to a data member, which lets one loop fill a different member for
        // each row.
        this->*info.Member = action;
    }
}

QString TMainActions::Category(const QAction* action) {
    return action->property(CategoryProperty).toString();
}

int TMainActions::ImageIndex(const QAction* action) {
    // An action without the property yields 0, which is also the index of acFileExit.
    return action->property(ImageProperty).toInt();
}

void TMainActions::SetImageIndex(QAction* action, int index) {
    // Index and icon change together here; calling setIcon directly would leave ImageIndex
    // reporting the old number.
    action->setProperty(ImageProperty, index);
    action->setIcon(MainImage(index));
}

} // namespace vmc
