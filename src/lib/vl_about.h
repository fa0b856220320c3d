// The three about boxes of the project information: style 1 (small, with a logo strip), style 2 (logo,
// large icon, update link, program folder link) and style 3 (banner with the name, the program's own).
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;

namespace vmc {

class TVmProjectInfo;
class TvmLinkLabel;
class TvmTranslator;

class TwVelmorAboutBase : public QDialog {
    Q_OBJECT
public:
    virtual void Fill(const TVmProjectInfo& info) = 0;
    // Stores the address behind the update link; the update labels show exactly when it is not empty.
    void SetUpdateUrl(const QString& url);
    QString UpdateUrl() const { return FUpdateUrl; }

protected:
    static constexpr int ButtonStripHeight = 35;

    TwVelmorAboutBase(QWidget* owner, const QSize& clientSize, const char* name);
    // Centres the box over its owner's window, or on the screen without one, and keeps it 50 pixels
    // inside the work area.
    void FormCreate();
    QLabel* AddLabel(const char* name, const QString& text, const QRect& geometry);
    // Copyright, freeware text, a separator and the address rows, from origin downwards.
    void AddInfoColumn(const QPoint& origin, int width, bool withUpdate);
    void AddButtonStrip();
    // The picture of the label, or the fallback when the picture is null.
    static void ShowPicture(QLabel* label, const QPixmap& picture, const QPixmap& fallback);
    // The icon drawn at the label's size, for the screen's pixel density; a null icon changes nothing.
    static void ShowIcon(QLabel* label, const QIcon& icon);
    // Addresses, and the update address when the box has an update link and the project an identifier.
    void FillAddresses(const TVmProjectInfo& info);

    void keyPressEvent(QKeyEvent* event) override;

    QLabel* txCopyright = nullptr;
    QLabel* txFreeware = nullptr;
    TvmLinkLabel* txEMail = nullptr;
    TvmLinkLabel* txUrl = nullptr;
    QLabel* txUpdate = nullptr;
    TvmLinkLabel* txCheckUpdate = nullptr;

private:
    TvmLinkLabel* AddLinkRow(const char* captionName, const QString& caption, const char* linkName,
                             const QPoint& at);
    void ShowLinkRow(TvmLinkLabel* link, const char* captionName, const QString& address);
    void txEMailClick();
    void txUrlClick();
    void txCheckUpdateClick();

    QString FUpdateUrl;
};

// Style 1.
class TwVelmorAbout : public TwVelmorAboutBase {
    Q_OBJECT
public:
    explicit TwVelmorAbout(QWidget* owner);
    void Fill(const TVmProjectInfo& info) override;
    TvmTranslator* Translator() { return FTranslator; }

private:
    QLabel* imLogo = nullptr;
    QLabel* txVersion = nullptr;
    TvmTranslator* FTranslator = nullptr;
};

// Style 2.
class TwVelmorAboutV2 : public TwVelmorAboutBase {
    Q_OBJECT
public:
    explicit TwVelmorAboutV2(QWidget* owner);
    void Fill(const TVmProjectInfo& info) override;
    TvmTranslator* Translator() { return FTranslator; }

private:
    void txPropertiesClick();

    QLabel* imLogo = nullptr;
    QLabel* imIcon = nullptr;
    QLabel* txVersion = nullptr;
    TvmTranslator* FTranslator = nullptr;
};

// Style 3, the one the main window uses.
class TwVelmorAboutV3 : public TwVelmorAboutBase {
    Q_OBJECT
public:
    explicit TwVelmorAboutV3(QWidget* owner);
    void Fill(const TVmProjectInfo& info) override;

private:
    QLabel* AddBannerLabel(const char* name, const QString& text, const QPoint& at, int pixelSize,
                           const QColor& colour);

    QLabel* imIcon = nullptr;
    QLabel* txName1 = nullptr;
    QLabel* txName2 = nullptr;
    QLabel* txVersion = nullptr;
};

} // namespace vmc
