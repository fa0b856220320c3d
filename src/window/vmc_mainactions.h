// The actions of the main window: one list from which menu bar, tool bar, tray menu and keys are built.
#pragma once

#include <QAction>
#include <QObject>
#include <QString>

namespace vmc {

// The name of the publisher's web site as the homepage command shows it.
inline const QString PublisherSiteName = QStringLiteral("Velmor");

class TMainActions : public QObject {
    Q_OBJECT
public:
    explicit TMainActions(QObject* parent);

    QAction* acFileWatchdog;
    QAction* acFileSettings;
    QAction* acFileCrontabImport;
    QAction* acFileHistoryExport;
    QAction* acFileExit;
    QAction* acJobNew;
    QAction* acJobEdit;
    QAction* acJobDelete;
    QAction* acJobLastRun;
    QAction* acJobExecute;
    QAction* acJobAbort;
    QAction* acJobSuspended;
    QAction* acJobOutput;
    QAction* acViewToolbar;
    QAction* acHelpHomepage;
    QAction* acHelpUpdateCheck;
    QAction* acHelpAbout;
    QAction* acTrayRestore;

    // The category an action belongs to ("Datei", "Aufgaben", "Ansicht", "Hilfe", "Tray").
    static QString Category(const QAction* action);
    // The image index an action shows, -1 for none.
    static int ImageIndex(const QAction* action);
    static void SetImageIndex(QAction* action, int index);
};

} // namespace vmc
