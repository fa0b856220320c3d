// The program's identity: name, identifier, version, addresses, pictures and which about box to show.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <cstdint>

class QWidget;

namespace vmc {

class TvmVersionInfo;

enum TVelmorReleaseType : uint8_t { rtFinalRelease, rtAlphaRelease, rtBetaRelease, rtReleaseCandidate };
enum TVmProjectInfoAboutDialogStyle : uint8_t { adVersion1, adVersion2, adVersion3 };

// An address as the browser takes it: one written without a scheme is a web address.
QString AddressWithScheme(const QString& address);

class TVmProjectInfo : public QObject {
    Q_OBJECT
public:
    // The owner is the window the about box belongs to.
    explicit TVmProjectInfo(QWidget* owner = nullptr);

    QString ProjectName() const { return FProjectName; }
    // A changed name also becomes the caption of the message dialogs.
    void SetProjectName(const QString& name);

    // The addresses are the publisher's, which only a build knows; an empty one is not offered at all.
    QString ProjectIdent; // empty: the about box offers no update check
    QPixmap ProjectLogo;  // null: the about box shows its own logo
    QIcon ProjectIcon;    // null: the about box shows its own icon; drawn at the size of its place
    QString ProjectHomepage;
    // The page the update check opens, told the product and the version; empty: no update check.
    QString UpdateCheckPage;
    uint16_t VersionMajor = 0;
    uint16_t VersionMinor = 0;
    uint16_t VersionBuild = 0;
    TVelmorReleaseType VersionRelease = rtFinalRelease;
    QString SupportEMail;
    QString SupportHomepage;
    TVmProjectInfoAboutDialogStyle AboutDialogStyle = adVersion1;
    bool UseVersionInfo = false;

    // Called once the properties are set: takes version and name from the program's version data when
    // UseVersionInfo is set, and hands the name to the message dialogs.
    void Loaded();
    // The same with the given version data in place of the program's.
    void Loaded(const TvmVersionInfo& programVersion);

    // "1.04", "1.04.2", "2.10.3 beta", "1.04 RC2".
    QString GetVersionText() const;
    // The update-check address, empty without an update check page.
    QString GetUpdateCheckUrl() const;

    // Opens the about box that AboutDialogStyle names, modally; it lives in vl_about.cpp with the boxes.
    void ShowAbout();
    void OpenHomepage() const;
    void CheckForUpdate() const;

private:
    QString FProjectName;
};

} // namespace vmc
