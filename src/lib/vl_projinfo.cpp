/*
 * Turns version data into the program's name and numbers, and these into display text and browser
 * addresses. Loaded copies the parts that parse into the public fields, and GetVersionText and
 * GetUpdateCheckUrl read those fields afresh at each call. The name goes on to the message dialogs
 * as their default caption, which is shared by the whole program.
 */
#include "vl_projinfo.h"

#include "vl_message.h"
#include "vl_versioninfo.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

namespace vmc {

namespace {

// Keeps the current value when the text is not a number that fits.
void TakeNumber(const QString& text, uint16_t& value) {
    bool ok = false;
    // toUShort reports failure for an empty text, for InfoNotAvailable and for numbers above
    // 65535, so a missing version part leaves the preset value standing.
    const ushort number = text.toUShort(&ok);
    if (ok)
        value = number;
}

QString TwoDigits(uint16_t number) {
    return number < 10 ? "0" + QString::number(number) : QString::number(number);
}

void OpenWithScheme(const QString& address) {
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(AddressWithScheme(address), QUrl::TolerantMode));
}

} // namespace

QString AddressWithScheme(const QString& address) {
    return address.contains("://") || address.startsWith("mailto:") ? address : "http://" + address;
}

TVmProjectInfo::TVmProjectInfo(QWidget* owner) : QObject(owner) {}

void TVmProjectInfo::SetProjectName(const QString& name) {
    if (name == FProjectName)
        return;
    FProjectName = name;
    SetDefaultDialogCaption(name);
}

void TVmProjectInfo::Loaded() {
    Loaded(TvmVersionInfo());
}

void TVmProjectInfo::Loaded(const TvmVersionInfo& programVersion) {
    if (UseVersionInfo) {
        TakeNumber(programVersion.MajorVersion, VersionMajor);
        TakeNumber(programVersion.MinorVersion, VersionMinor);
        // The third part of the file version lands in VersionBuild; the fourth is not used here.
        TakeNumber(programVersion.Release, VersionBuild);
        if (!programVersion.ProductName.isEmpty() && programVersion.ProductName != InfoNotAvailable)
            SetProjectName(programVersion.ProductName);
    }
    // SetProjectName returns early for an unchanged name, so the caption is set here regardless,
    // also when UseVersionInfo is off.
    SetDefaultDialogCaption(FProjectName);
}

QString TVmProjectInfo::GetVersionText() const {
    QString text = QString::number(VersionMajor) + '.' + TwoDigits(VersionMinor);
    // A build of 0 counts as none and leaves no trace in the text.
    const QString build = VersionBuild != 0 ? QString::number(VersionBuild) : QString();
    // A release candidate returns before the point is added: 1, 4 and build 2 give "1.04 RC2",
    // where a beta gives "1.04.2 beta".
    if (VersionRelease == rtReleaseCandidate)
        return text + " RC" + build;
    if (!build.isEmpty())
        text += '.' + build;
    if (VersionRelease == rtAlphaRelease)
        text += " alpha";
    else if (VersionRelease == rtBetaRelease)
        text += " beta";
    return text;
}

QString TVmProjectInfo::GetUpdateCheckUrl() const {
    if (UpdateCheckPage.isEmpty())
        return {};
    // A page address that already carries a query is continued with '&' instead of starting a
    // second one.
    const QChar separator = UpdateCheckPage.contains('?') ? '&' : '?';
    return UpdateCheckPage + separator + "product=" + ProjectIdent +
           "&version=" + QString::number(VersionMajor) + '.' + TwoDigits(VersionMinor);
}

void TVmProjectInfo::OpenHomepage() const {
    OpenWithScheme(ProjectHomepage);
}

void TVmProjectInfo::CheckForUpdate() const {
    OpenWithScheme(GetUpdateCheckUrl());
}

} // namespace vmc
