/*
 * Builds the about boxes and shows one of them modally for a project's information. ShowAbout
 * picks the class by style; its constructor places the labels at fixed pixel positions with
 * default or empty texts, and Fill then puts in the project's texts, pictures and addresses before
 * exec shows the box. The base class holds what the boxes share: the info column, the link rows,
 * the button strip and the click handlers that hand addresses to the desktop. AddInfoColumn has to
 * run before FillAddresses, which uses the labels it creates without a check.
 */
#include "vl_about.h"

#include "vl_artwork.h"
#include "vl_linklabel.h"
#include "vl_placement.h"
#include "vl_projinfo.h"
#include "vl_textcolour.h"
#include "vl_translator.h"
#include "vl_versioninfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

#include <memory>

namespace vmc {

namespace {

// Serves as the translator's German text, as the first text of the info column, and as the fixed
// text of style 3, which has no translator.
const QString FreewareGerman =
    QString::fromUtf8("Dieses Programm ist Freeware. Es darf ohne Beschränkung weitergegeben werden.");

// The about boxes of styles 1 and 2 carry their caption and freeware texts in both languages.
TvmTranslator* CreateAboutTranslator(QWidget* form) {
    auto* translator = new TvmTranslator(form);
    // The German text comes first and the English one second, in both entries.
    translator->AddText("About", {QString::fromUtf8("Info über"), "About"});
    translator->AddText(
        "Freeware",
        {FreewareGerman, "This program is freeware. It may be freely distributed without any restrictions."});
    translator->Loaded();
    return translator;
}

QString AboutCaption(const TvmTranslator& translator, const QString& projectName) {
    const QString about = translator.Text("About");
    // With the German text and the name "velmorCron" this gives "Info über velmorCron"; without a
    // name no trailing blank is left.
    return projectName.isEmpty() ? about : about + ' ' + projectName;
}

QString VersionLine(const TVmProjectInfo& info) {
    return "Version " + info.GetVersionText();
}

void OpenAddress(const QString& address) {
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

QFont BoldFont(QFont font) {
    font.setBold(true);
    return font;
}

QPixmap ProgramIcon(int size) {
    const QIcon icon = QApplication::windowIcon();
    // The drawn icon stands in when the application has set no window icon.
    return icon.isNull() ? DrawProgramIcon(size) : icon.pixmap(size, size);
}

// "Trebuchet MS", else "Arial". Where neither is installed a wider face may stand in; the size then
// shrinks until "velmor" ends before the second name label, which starts at 172.
QFont BannerFont(int pixelSize) {
    QFont font(QFontDatabase::hasFamily("Trebuchet MS") ? "Trebuchet MS" : "Arial");
    font.setBold(true);
    font.setPixelSize(pixelSize);
    // The first name label starts at 16, so with a gap of 4 there are 152 pixels for "velmor" at
    // size 48.
    constexpr int nameSpace = 172 - 16 - 4;
    // The limit scales with the requested size, not the shrunken one, so it stays fixed while the
    // loop runs: 152 for size 48, 152 * 13 / 48 = 41 for size 13. At 8 pixels the shrinking ends
    // even if the text is still too wide.
    while (font.pixelSize() > 8 &&
           QFontMetrics(font).horizontalAdvance("velmor") > nameSpace * pixelSize / 48)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// Distance from one address row to the next; the labels are 16 high, which leaves 4 between them.
constexpr int RowHeight = 20;
constexpr int CaptionWidth = 72;

// The owner becomes the Qt parent as well. Deleting the box through the returned pointer takes it
// off the parent's children, so the parent does not delete it again.
std::unique_ptr<TwVelmorAboutBase> CreateAboutBox(TVmProjectInfoAboutDialogStyle style, QWidget* owner) {
    switch (style) {
    case adVersion1:
        return std::make_unique<TwVelmorAbout>(owner);
    case adVersion2:
        return std::make_unique<TwVelmorAboutV2>(owner);
    case adVersion3:
        return std::make_unique<TwVelmorAboutV3>(owner);
    }
    // Reached for a style value outside the three; ShowAbout then shows nothing.
    return nullptr;
}

} // namespace

TwVelmorAboutBase::TwVelmorAboutBase(QWidget* owner, const QSize& clientSize, const char* name)
    : QDialog(owner) {
    setObjectName(name);
    // The children sit at absolute positions without a layout, so the box must not be resized.
    setFixedSize(clientSize);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    // The background is white under every desktop theme, so the text colour is chosen against
    // white; a dark theme's own light text would be lost on it. Labels created later inherit this
    // palette.
    white.setColor(QPalette::WindowText, ReadableTextColor(Qt::white, white));
    setPalette(white);
}

// Centred over its owner's window like every other dialog of the program, not at the owner's corner.
void TwVelmorAboutBase::FormCreate() {
    // Without an owner the box is centred on the work area: with its centre at (960, 540), a box
    // of 440 by 310 gets its corner at (740, 385) before PullInside checks it.
    QWidget* owner = parentWidget();
    if (owner)
        CentreDialog(this, owner, 50);
    else
        move(PullInside(QRect(WorkAreaOf(nullptr).center() - QPoint(width() / 2, height() / 2), size()),
                        WorkAreaOf(nullptr), 50));
}

QLabel* TwVelmorAboutBase::AddLabel(const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, this);
    // ShowLinkRow and AddInfoColumn find labels again by this name, so it must be unique within
    // the box.
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

void TwVelmorAboutBase::AddInfoColumn(const QPoint& origin, int width, bool withUpdate) {
    txCopyright = AddLabel("txCopyright", TvmVersionInfo().LegalCopyright, QRect(origin, QSize(width, 16)));
    txFreeware = AddLabel("txFreeware", FreewareGerman, QRect(origin + QPoint(0, 20), QSize(width, 48)));
    txFreeware->setWordWrap(true);
    txFreeware->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(QRect(origin + QPoint(0, 70), QSize(width, 2)));
    const QPoint rows = origin + QPoint(0, 78);
    txEMail = AddLinkRow("txEMailCaption", "E-Mail:", "txEMail", rows);
    connect(txEMail, &TvmLinkLabel::clicked, this, &TwVelmorAboutBase::txEMailClick);
    txUrl = AddLinkRow("txUrlCaption", "Homepage:", "txUrl", rows + QPoint(0, RowHeight));
    connect(txUrl, &TvmLinkLabel::clicked, this, &TwVelmorAboutBase::txUrlClick);
    // Without the update row txUpdate and txCheckUpdate stay null. SetUpdateUrl uses both
    // unchecked, which is why FillAddresses tests txCheckUpdate before calling it.
    if (!withUpdate)
        return;
    txCheckUpdate = AddLinkRow("txUpdate", "Update:", "txCheckUpdate", rows + QPoint(0, 2 * RowHeight));
    txCheckUpdate->setText(QString::fromUtf8("prüfen ob eine neuere Version vorliegt"));
    txCheckUpdate->setWordWrap(true);
    // The text is too long for one line of the column, so the label takes the height of two rows
    // and wraps.
    txCheckUpdate->resize(txCheckUpdate->width(), 2 * RowHeight);
    txCheckUpdate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // AddLinkRow returns only the link, so its caption is looked up by name.
    txUpdate = findChild<QLabel*>("txUpdate");
    connect(txCheckUpdate, &TvmLinkLabel::clicked, this, &TwVelmorAboutBase::txCheckUpdateClick);
    // Hides the row until FillAddresses supplies an address.
    SetUpdateUrl({});
}

TvmLinkLabel* TwVelmorAboutBase::AddLinkRow(const char* captionName, const QString& caption,
                                            const char* linkName, const QPoint& at) {
    AddLabel(captionName, caption, QRect(at, QSize(CaptionWidth, 16)));
    auto* link = new TvmLinkLabel(this, linkName);
    // The link runs from the end of the caption to 8 pixels before the box's right edge: in a box
    // 440 wide with the row at 160 it is 440 - 160 - 72 - 8 = 200 wide.
    link->setGeometry(QRect(at + QPoint(CaptionWidth, 0), QSize(width() - at.x() - CaptionWidth - 8, 16)));
    return link;
}

void TwVelmorAboutBase::AddButtonStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName("pnButtons");
    strip->setGeometry(0, height() - ButtonStripHeight, width(), ButtonStripHeight);
    strip->setAutoFillBackground(true);
    // Gives the strip the application's colours back; it would otherwise inherit the white palette
    // of the box.
    strip->setPalette(QApplication::palette());
    auto* ok = new QPushButton("Ok", strip);
    ok->setObjectName("btOk");
    ok->setDefault(true);
    // 8 pixels from the right edge and centred in height, (35 - 25) / 2 = 5 from the top of the
    // strip.
    ok->setGeometry(width() - 75 - 8, (ButtonStripHeight - 25) / 2, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TwVelmorAboutBase::ShowPicture(QLabel* label, const QPixmap& picture, const QPixmap& fallback) {
    label->setPixmap(picture.isNull() ? fallback : picture);
}

void TwVelmorAboutBase::ShowIcon(QLabel* label, const QIcon& icon) {
    // With a null icon the picture set by the constructor stays.
    if (!icon.isNull())
        label->setPixmap(icon.pixmap(label->size(), label->devicePixelRatioF()));
}

void TwVelmorAboutBase::FillAddresses(const TVmProjectInfo& info) {
    ShowLinkRow(txEMail, "txEMailCaption", info.SupportEMail);
    ShowLinkRow(txUrl, "txUrlCaption", info.SupportHomepage);
    // Without an identifier no update address is asked for, and the row stays as hidden as
    // AddInfoColumn left it.
    if (txCheckUpdate && !info.ProjectIdent.isEmpty())
        SetUpdateUrl(info.GetUpdateCheckUrl());
}

// A row without its address would offer a link to nowhere, so it is left out, caption and all.
void TwVelmorAboutBase::ShowLinkRow(TvmLinkLabel* link, const char* captionName, const QString& address) {
    // The click handlers read the address back from this text, so nothing decorative may be added
    // to it.
    link->setText(address);
    link->setVisible(!address.isEmpty());
    // The lookup is not checked: captionName must be the name that was passed to AddLinkRow.
    findChild<QLabel*>(captionName)->setVisible(!address.isEmpty());
}

void TwVelmorAboutBase::SetUpdateUrl(const QString& url) {
    FUpdateUrl = url;
    txUpdate->setVisible(!url.isEmpty());
    txCheckUpdate->setVisible(!url.isEmpty());
}

void TwVelmorAboutBase::keyPressEvent(QKeyEvent* event) {
    // "Ok" is also the cancel button: Esc confirms.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog would reject the dialog on Esc.
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TwVelmorAboutBase::txEMailClick() {
    OpenAddress("mailto:" + txEMail->text());
}

void TwVelmorAboutBase::txUrlClick() {
    OpenAddress(AddressWithScheme(txUrl->text()));
}

// The address is stored without scheme; a desktop does not complete one the way a browser's address
// bar does, so it is completed here as a typed address would be.
void TwVelmorAboutBase::txCheckUpdateClick() {
    QDesktopServices::openUrl(QUrl::fromUserInput(FUpdateUrl));
}

TwVelmorAbout::TwVelmorAbout(QWidget* owner) : TwVelmorAboutBase(owner, QSize(339, 255), "wVelmorAbout") {
    imLogo = AddLabel("imLogo", {}, QRect(0, 0, 339, 64));
    imLogo->setAlignment(Qt::AlignCenter);
    // Not kept in a field, because Fill leaves it alone: this style shows the application's icon,
    // not the project's.
    auto* icon = AddLabel("imAppIcon", {}, QRect(16, 80, 32, 32));
    icon->setPixmap(ProgramIcon(32));
    txVersion = AddLabel("txVersion", {}, QRect(64, 78, 267, 16));
    txVersion->setFont(BoldFont(txVersion->font()));
    AddInfoColumn(QPoint(64, 98), 267, false);
    AddButtonStrip();
    FTranslator = CreateAboutTranslator(this);
    FormCreate();
}

void TwVelmorAbout::Fill(const TVmProjectInfo& info) {
    setWindowTitle(AboutCaption(*FTranslator, info.ProjectName()));
    // The drawn logo is smaller than its label of 339 by 64; centring leaves 8 pixels at the sides
    // and 4 above and below.
    ShowPicture(imLogo, info.ProjectLogo, DrawLogo(QSize(323, 56)));
    txVersion->setText(VersionLine(info));
    // Replaces the German text that AddInfoColumn put in.
    txFreeware->setText(FTranslator->Text("Freeware"));
    FillAddresses(info);
}

TwVelmorAboutV2::TwVelmorAboutV2(QWidget* owner)
    : TwVelmorAboutBase(owner, QSize(440, 310), "wVelmorAboutV2") {
    imLogo = AddLabel("imLogo", {}, QRect(16, 12, 408, 60));
    imIcon = AddLabel("imIcon", {}, QRect(16, 84, 128, 128));
    // A default that ShowIcon replaces when the project has an icon of its own.
    imIcon->setPixmap(DrawProgramIcon(128));
    txVersion = AddLabel("txVersion", {}, QRect(160, 84, 264, 16));
    txVersion->setFont(BoldFont(txVersion->font()));
    AddInfoColumn(QPoint(160, 104), 264, true);
    AddButtonStrip();
    // Created after the button strip, whose area it lies in: later siblings are stacked on top, so
    // the link is visible and gets the clicks.
    auto* properties = new TvmLinkLabel(this, "txProperties");
    properties->setText("Eigenschaften der Programmdatei");
    properties->setGeometry(16, height() - ButtonStripHeight + 10, 240, 16);
    connect(properties, &TvmLinkLabel::clicked, this, &TwVelmorAboutV2::txPropertiesClick);
    FTranslator = CreateAboutTranslator(this);
    FormCreate();
}

void TwVelmorAboutV2::Fill(const TVmProjectInfo& info) {
    setWindowTitle(AboutCaption(*FTranslator, info.ProjectName()));
    ShowPicture(imLogo, info.ProjectLogo, DrawLogo(QSize(408, 60)));
    ShowIcon(imIcon, info.ProjectIcon);
    txVersion->setText(VersionLine(info));
    txFreeware->setText(FTranslator->Text("Freeware"));
    FillAddresses(info);
}

// Linux has no properties sheet of a program file; its folder is the nearest thing to show.
void TwVelmorAboutV2::txPropertiesClick() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
}

TwVelmorAboutV3::TwVelmorAboutV3(QWidget* owner)
    : TwVelmorAboutBase(owner, QSize(440, 310), "wVelmorAboutV3") {
    setWindowTitle("Programminformation");
    // The banner comes first so that the name and version labels, created after it, lie above it.
    auto* banner = AddLabel("imBanner", {}, QRect(0, 0, 440, 83));
    banner->setPixmap(DrawBanner(banner->size()));
    txName1 = AddBannerLabel("txName1", "velmor", QPoint(16, 4), 48, QColor(204, 204, 204));
    txName2 = AddBannerLabel("txName2", "Cron", QPoint(172, 4), 48, QColor(255, 166, 0));
    // Overlaps the lower part of the name labels, which reach from 4 down to 76, and is therefore
    // created after them.
    txVersion = AddBannerLabel("txVersion", {}, QPoint(48, 54), 13, QColor(255, 166, 0));
    imIcon = AddLabel("imIcon", {}, QRect(16, 95, 128, 128));
    imIcon->setPixmap(DrawProgramIcon(128));
    AddInfoColumn(QPoint(160, 95), 264, true);
    AddButtonStrip();
    FormCreate();
}

QLabel* TwVelmorAboutV3::AddBannerLabel(const char* name, const QString& text, const QPoint& at,
                                        int pixelSize, const QColor& colour) {
    const QFont font = BannerFont(pixelSize);
    // Half as much again as the font size leaves room for descenders: 72 pixels for size 48, 19
    // for size 13. The width reaches to 8 pixels before the edge of the 440 pixel box.
    QLabel* label = AddLabel(name, text, QRect(at, QSize(440 - at.x() - 8, pixelSize * 3 / 2)));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

void TwVelmorAboutV3::Fill(const TVmProjectInfo& info) {
    const QString name = info.ProjectName();
    // An empty name keeps the title and the banner text of the constructor.
    if (!name.isEmpty()) {
        setWindowTitle(QString::fromUtf8("Info über ") + name);
        // "velmor" has six letters and already stands in the first label, so "velmorCron" puts
        // "Cron" in the second. A name with another beginning changes only the window title.
        if (name.startsWith("velmor", Qt::CaseSensitive))
            txName2->setText(name.mid(6));
    }
    txVersion->setText(VersionLine(info));
    ShowIcon(imIcon, info.ProjectIcon);
    FillAddresses(info);
    txFreeware->setText(FreewareGerman);
}

// Defined with the boxes rather than with the project information: the boxes show that information, so
// they build on it, and it need not know them.
void TVmProjectInfo::ShowAbout() {
    // The cast gives null both for a missing parent and for one that is no widget; the main window
    // then owns the box.
    QWidget* owner = qobject_cast<QWidget*>(parent());
    const auto box = CreateAboutBox(AboutDialogStyle, owner ? owner : ApplicationMainWindow());
    if (!box)
        return;
    box->Fill(*this);
    // Blocks until the box is closed; the box is destroyed when this method returns.
    box->exec();
}

} // namespace vmc
