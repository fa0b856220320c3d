// The program's identity: name, identifier, version, addresses, pictures and which about box to show.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <cstdint>

class QWidget;

namespace vmc {

class TvmVersionInfo;

enum TVelmorReleaseType : uint8_t { rtFinalRelease, rtAlphaRelease, rtBetaRelease, rtReleaseCandidate };
enum TVmProjectInfoAboutDialogStyle : uint8_t { adVersion1, adVersion2, adVersion3 };

// The publisher's addresses until the project has its own domain.
inline const QString PublisherHomepage = QStringLiteral("www.example.org/velmorcron");
inline const QString PublisherEMail = QStringLiteral("support@example.org");

class TVmProjectInfo : public QObject {
    Q_OBJECT
public:
    // The owner is the window the about box belongs to.
    explicit TVmProjectInfo(QWidget* owner = nullptr);

    QString ProjectName() const { return FProjectName; }
    // A changed name also becomes the caption of the message dialogs.
    void SetProjectName(const QString& name);

    QString ProjectIdent;                        // empty: the about box offers no update check
    QPixmap ProjectLogo;                         // null: the about box shows its own logo
    QPixmap ProjectIcon;                         // null: the about box shows its own icon
    QString ProjectHomepage = PublisherHomepage; // without scheme
    uint16_t VersionMajor = 0;
    uint16_t VersionMinor = 0;
    uint16_t VersionBuild = 0;
    TVelmorReleaseType VersionRelease = rtFinalRelease;
    QString SupportEMail = PublisherEMail;
    QString SupportHomepage = PublisherHomepage; // without scheme
    TVmProjectInfoAboutDialogStyle AboutDialogStyle = adVersion1;
    bool UseVersionInfo = false;

    // Called once the properties are set: takes version and name from the program's version data when
    // UseVersionInfo is set, and hands the name to the message dialogs.
    void Loaded();
    // The same with the given version data in place of the program's.
    void Loaded(const TvmVersionInfo& programVersion);

    // "1.04", "1.04.2", "2.10.3 beta", "1.04 RC2".
    QString GetVersionText() const;
    // The update-check address without scheme.
    QString GetUpdateCheckUrl() const;

    void ShowAbout();
    void OpenHomepage() const;
    void CheckForUpdate() const;

private:
    QString FProjectName;
};

} // namespace vmc
