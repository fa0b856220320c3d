#include "vl_message.h"

#include "vl_artwork.h"
#include "vl_placement.h"
#include "vl_translator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyle>

#include <algorithm>
#include <array>
#include <optional>

namespace vmc {

namespace {

struct TButtonInfo {
    const char* Key;
    TvmTranslator::TTexts Captions;
    int Result;
    bool Default;
    bool Cancel;
    TVmMessageButtons CancelUnless; // a cancel button stops being one when any of these is in the set
};

const std::array<TButtonInfo, vbCount>& ButtonTable() {
    static const std::array<TButtonInfo, vbCount> table{{
        {"BtnYes", {"&Ja", "&Yes"}, mrYes, true, false, {}},
        {"BtnNo", {"&Nein", "&No"}, mrNo, false, true, {vbCancel}},
        {"BtnOk", {"Ok", "Ok"}, mrOk, true, true, {vbCancel, vbAbort, vbIgnore, vbNoToAll}},
        {"BtnCancel", {"Abbrechen", "Cancel"}, mrCancel, false, true, {}},
        {"BtnAbort", {"Abbruch", "Abort"}, mrCancel, false, true, {}},
        {"BtnRetry", {"&Wiederholen", "&Retry"}, mrRetry, false, false, {}},
        {"BtnIgnore", {"&Ignorieren", "&Ignore"}, mrIgnore, false, false, {}},
        {"BtnAll", {"&Alle", "&All"}, mrAll, false, false, {}},
        {"BtnNoToAll", {QString::fromUtf8("Nein für alle"), "No for all"}, mrNoToAll, false, false, {}},
        {"BtnYesToAll", {QString::fromUtf8("Ja für alle"), "Yes for all"}, mrYesToAll, false, false, {}},
        {"BtnHelp", {"&Hilfe", "Help"}, mrNone, false, false, {}},
    }};
    return table;
}

const std::array<TvmTranslator::TTexts, 5>& KindHeadlines() {
    static const std::array<TvmTranslator::TTexts, 5> headlines{{
        {"Warnung", "Warning"},
        {"Fehler", "Error"},
        {"Information", "Information"},
        {QString::fromUtf8("Bestätigung"), "Confirmation"},
        {"Nachricht", "Message"},
    }};
    return headlines;
}

constexpr int NoIcon = -1;
constexpr int PadlockIcon = 4;
constexpr int QuestionIcon = 3;

int IconIndex(TVmMessageKind kind, uint8_t mode) {
    if (kind < vkMessage)
        return kind;
    if (kind == vkMessage && mode >= 1 && mode <= 3)
        return PadlockIcon;
    if (kind == vkMessage && mode >= 4 && mode <= 7)
        return QuestionIcon;
    return NoIcon;
}

// The desktop theme's icon where it has one, Qt's standard pixmap otherwise.
QPixmap IconPixmap(int index, QStyle* style) {
    static const std::array<std::pair<const char*, QStyle::StandardPixmap>, 4> standard{{
        {"dialog-warning", QStyle::SP_MessageBoxWarning},
        {"dialog-error", QStyle::SP_MessageBoxCritical},
        {"dialog-information", QStyle::SP_MessageBoxInformation},
        {"dialog-question", QStyle::SP_MessageBoxQuestion},
    }};
    constexpr int size = 32;
    if (index == PadlockIcon) {
        const QIcon themed = QIcon::fromTheme("dialog-password");
        return themed.isNull() ? DrawPadlockIcon(size) : themed.pixmap(size, size);
    }
    const auto& [name, pixmap] = standard[index];
    return QIcon::fromTheme(name, style->standardIcon(pixmap)).pixmap(size, size);
}

std::optional<QString>& CaptionOverride() {
    static std::optional<QString> caption;
    return caption;
}

uint8_t& ButtonAlignValue() {
    static uint8_t align = 1;
    return align;
}

QLabel* CreateWrappedLabel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* CreatePasswordEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* CreateBuddyLabel(QWidget* parent, const char* name, QWidget* buddy) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// The widest word of the text, which the label cannot break.
int WidestWord(const QLabel* label) {
    int widest = 0;
    for (const QString& word : label->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
    return widest;
}

constexpr int ButtonTop = 8;
constexpr int ButtonGap = 8;
constexpr int RightMargin = 16;

} // namespace

QString DefaultDialogCaption() {
    return CaptionOverride().value_or(QGuiApplication::applicationDisplayName());
}

void SetDefaultDialogCaption(const QString& caption) {
    CaptionOverride() = caption;
}

uint8_t DefaultButtonAlign() {
    return ButtonAlignValue();
}

void SetDefaultButtonAlign(uint8_t align) {
    ButtonAlignValue() = align;
}

TwVmMessage::TwVmMessage(QWidget* parent) : TvmDialog(parent, {}, dbNone) {
    setObjectName("wVmMessage");
    setWindowTitle(DefaultDialogCaption());
    setFixedSize(416, 226);
    CreatePages();
    SetUpTranslator();
    FormCreate();
}

void TwVmMessage::FormCreate() {
    SetHeadline("Information");
    CentreDialog(this);
}

void TwVmMessage::CreatePages() {
    QWidget* panel = ContentArea();
    pbIcon = new QLabel(panel);
    pbIcon->setObjectName("pbIcon");
    pbIcon->setGeometry(8, 12, 32, 32);
    nbContent = new QStackedWidget(panel);
    nbContent->setObjectName("nbContent");
    nbContent->setGeometry(44, 4, 373, 137);
    nbContent->addWidget(CreateMessagePage());
    nbContent->addWidget(CreatePasswordPage());
    nbContent->addWidget(CreateParameterPage());
    UpdateIcon();
}

QWidget* TwVmMessage::CreateMessagePage() {
    auto* page = new QWidget(nbContent);
    page->setObjectName("Meldung");
    txMessage = CreateWrappedLabel(page, "txMessage", QRect(4, 8, 353, 109));
    return page;
}

QWidget* TwVmMessage::CreatePasswordPage() {
    auto* page = new QWidget(nbContent);
    page->setObjectName("Passwort");
    txPasswordMessage = CreateWrappedLabel(page, "txPasswordMessage", QRect(4, 4, 353, 45));
    auto* rows = new QWidget(page);
    rows->setGeometry(4, 52, 353, 84);
    FPasswordRows = new QFormLayout(rows);
    FPasswordRows->setContentsMargins(0, 0, 0, 0);
    edOldPassword = CreatePasswordEdit(rows, "edOldPassword");
    edPassword = CreatePasswordEdit(rows, "edPassword");
    edPassword2 = CreatePasswordEdit(rows, "edPassword2");
    txPassword = CreateBuddyLabel(rows, "txPassword", edPassword);
    FPasswordRows->addRow(CreateBuddyLabel(rows, "txOldPassword", edOldPassword), edOldPassword);
    FPasswordRows->addRow(txPassword, edPassword);
    FPasswordRows->addRow(CreateBuddyLabel(rows, "txPassword2", edPassword2), edPassword2);
    return page;
}

QWidget* TwVmMessage::CreateParameterPage() {
    auto* page = new QWidget(nbContent);
    page->setObjectName("Parameter");
    txParameterMessage = CreateWrappedLabel(page, "txParameterMessage", QRect(4, 4, 353, 45));
    edParameter = new QLineEdit(page);
    edParameter->setObjectName("edParameter");
    edParameter->setGeometry(64, 54, 289, 21);
    cbParameterList = new QComboBox(page);
    cbParameterList->setObjectName("cbParameterList");
    cbParameterList->setGeometry(edParameter->geometry());
    txParameter = CreateBuddyLabel(page, "txParameter", edParameter);
    txParameter->setGeometry(4, 57, 56, 16);
    cbParameter = new QCheckBox(page);
    cbParameter->setObjectName("cbParameter");
    cbParameter->setGeometry(4, 82, 349, 21);
    return page;
}

void TwVmMessage::SetUpTranslator() {
    FTranslator = new TvmTranslator(this);
    for (const TButtonInfo& info : ButtonTable())
        FTranslator->AddText(info.Key, info.Captions);
    FTranslator->AddText("LblPassword", {"&Passwort:", "&Password:"});
    FTranslator->AddText("LblNewPassword", {"&neues Passwort:", "&New password:"});
    FTranslator->AddProperty(findChild<QLabel*>("txOldPassword"), "text",
                             {"&Bisheriges Passwort:", "&Old password:"});
    FTranslator->AddProperty(findChild<QLabel*>("txPassword2"), "text",
                             {QString::fromUtf8("&Bestätigung:"), "&Confirmation:"});
    FTranslator->AddProperty(txParameter, "text", {"&Wert:", "&Value:"});
    FTranslator->Loaded();
}

QString TwVmMessage::KindHeadline(TVmMessageKind kind) const {
    const int language = TvmTranslatorList::Instance().LanguageIndex();
    return kind < KindHeadlines().size() ? KindHeadlines()[kind][language] : QStringLiteral("Information");
}

void TwVmMessage::SetMessageText(const QString& text) {
    txMessage->setText(text);
}

void TwVmMessage::SetKind(TVmMessageKind kind) {
    FKind = kind;
    UpdateIcon();
}

void TwVmMessage::SetButtons(TVmMessageButtons buttons) {
    FButtons = buttons;
    for (QPushButton* button : FButtonList)
        delete button;
    FButtonList.clear();
    FCancelButton = nullptr;
    for (int bit = 0; bit < vbCount; ++bit)
        if (buttons.Contains(static_cast<TVmMessageButton>(bit)))
            AddButton(static_cast<TVmMessageButton>(bit));
    ArrangeButtons();
}

void TwVmMessage::AddButton(TVmMessageButton kind) {
    const TButtonInfo& info = ButtonTable()[kind];
    auto* button = new QPushButton(FTranslator->Text(info.Key), ButtonStrip());
    button->setObjectName(info.Key);
    const int left = FButtonList.empty() ? 8 : FButtonList.back()->geometry().right() + 1 + ButtonGap;
    button->setGeometry(left, ButtonTop, 75, 25);
    // Of several default or cancel buttons the first one created serves, as keys reach it first.
    const bool firstDefault = info.Default && std::none_of(FButtonList.begin(), FButtonList.end(),
                                                           [](QPushButton* b) { return b->isDefault(); });
    button->setDefault(firstDefault);
    if (info.Cancel && (FButtons.Bits() & info.CancelUnless.Bits()) == 0 && !FCancelButton)
        FCancelButton = button;
    if (kind == vbHelp)
        button->setProperty("helpContext", FHelpContext);
    const int result = info.Result;
    connect(button, &QPushButton::clicked, this, [this, result] {
        if (result != mrNone)
            done(result);
    });
    button->show();
    FButtonList.push_back(button);
}

void TwVmMessage::ArrangeButtons() {
    if (FButtonAlign != 1 || FButtonList.empty())
        return;
    int right = width() - RightMargin;
    for (auto it = FButtonList.rbegin(); it != FButtonList.rend(); ++it) {
        (*it)->move(right - (*it)->width(), ButtonTop);
        right = (*it)->x() - ButtonGap;
    }
}

void TwVmMessage::SetButtonAlign(uint8_t align) {
    if (align == FButtonAlign)
        return;
    FButtonAlign = align;
    ArrangeButtons();
}

void TwVmMessage::SetMode(uint8_t mode) {
    FMode = mode;
    const int layout = mode & 0x7F;
    if (layout == 0)
        nbContent->setCurrentIndex(0);
    else if (layout <= 3)
        ShowPasswordMode(layout);
    else if (layout <= 7)
        ShowParameterMode(layout);
    UpdateIcon();
}

void TwVmMessage::ShowPasswordMode(int mode) {
    nbContent->setCurrentIndex(1);
    FPasswordRows->setRowVisible(edOldPassword, mode == 3);
    FPasswordRows->setRowVisible(edPassword2, mode >= 2);
    txPassword->setText(FTranslator->Text(mode == 3 ? "LblNewPassword" : "LblPassword"));
}

void TwVmMessage::ShowParameterMode(int mode) {
    nbContent->setCurrentIndex(2);
    const bool check = mode == 6;
    txParameter->setVisible(!check);
    edParameter->setVisible(mode == 4 || mode == 5);
    cbParameterList->setVisible(mode == 7);
    cbParameter->setVisible(check);
    if (check)
        cbParameter->move(cbParameter->x(), edParameter->y());
    delete edParameter->validator();
    if (mode == 5)
        edParameter->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edParameter));
}

void TwVmMessage::UpdateIcon() {
    const int index = IconIndex(FKind, FMode);
    pbIcon->setPixmap(index == NoIcon ? QPixmap() : IconPixmap(index, style()));
}

void TwVmMessage::PlaceAt(const QPoint& position) {
    FPlacedByCaller = true;
    move(PullInside(QRect(position, size()), WorkAreaOf(this)));
}

QLabel* TwVmMessage::ShownTextLabel() const {
    switch (nbContent->currentIndex()) {
    case 1:
        return txPasswordMessage;
    case 2:
        return txParameterMessage;
    default:
        return txMessage;
    }
}

void TwVmMessage::showEvent(QShowEvent* event) {
    FitToText();
    TvmDialog::showEvent(event);
}

// The design sizes were made for a small Windows font: with the fonts of Linux desktops and with long
// job titles the text needs more room. A word wider than the label widens the dialog, up to most of the
// screen; then the dialog grows downwards until every line fits.
void TwVmMessage::FitToText() {
    QLabel* label = ShownTextLabel();
    label->ensurePolished();
    const int widest = WorkAreaOf(this).width() * 3 / 4;
    const int wider = std::clamp(WidestWord(label) - label->width(), 0, std::max(widest - width(), 0));
    const int taller = std::max(label->heightForWidth(label->width() + wider) - label->height(), 0);
    if (wider == 0 && taller == 0)
        return;
    Grow(label, wider, taller);
    if (FPlacedByCaller)
        move(PullInside(geometry(), WorkAreaOf(this)));
    else
        CentreDialog(this);
}

void TwVmMessage::Grow(QLabel* label, int wider, int taller) {
    const int below = label->geometry().bottom();
    for (QWidget* sibling : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (sibling->y() > below)
            sibling->move(sibling->x(), sibling->y() + taller);
    label->resize(label->width() + wider, label->height() + taller);
    nbContent->resize(nbContent->width() + wider, nbContent->height() + taller);
    setFixedSize(width() + wider, height() + taller);
    ArrangeButtons();
}

void TwVmMessage::reject() {
    done(mrCancel);
}

void TwVmMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (FCancelButton)
            FCancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::unique_ptr<TwVmMessage> CreateVmMessage(const QString& headline, const QString& text, uint8_t mode,
                                             TVmMessageKind kind, TVmMessageButtons buttons, int helpContext,
                                             int left, int top) {
    auto dialog = std::make_unique<TwVmMessage>();
    dialog->Translator()->SetLanguage(TvmTranslatorList::Instance().GetCurrentLanguage());
    dialog->SetHelpContext(helpContext);
    dialog->SetKind(kind);
    dialog->SetButtons(buttons);
    dialog->SetMessageText(text);
    dialog->SetButtonAlign(DefaultButtonAlign());
    dialog->SetMode(mode);
    if (left >= 0 && top >= 0)
        dialog->PlaceAt(QPoint(left, top));
    dialog->SetHeadline(headline.isEmpty() ? dialog->KindHeadline(kind) : headline);
    return dialog;
}

int VmMessageDlgPos(const QString& headline, const QString& text, TVmMessageKind kind,
                    TVmMessageButtons buttons, int helpContext, int left, int top) {
    return CreateVmMessage(headline, text, 0, kind, buttons, helpContext, left, top)->exec();
}

int VmMessageDlg(const QString& headline, const QString& text, TVmMessageKind kind, TVmMessageButtons buttons,
                 int helpContext) {
    return VmMessageDlgPos(headline, text, kind, buttons, helpContext, -1, -1);
}

int VmMessageDlgCheckEx(const QString& headline, const QString& text, TVmMessageKind kind,
                        TVmMessageButtons buttons, int helpContext, bool& checked) {
    const auto dialog = CreateVmMessage(headline, text, 6, kind, buttons, helpContext, -1, -1);
    dialog->findChild<QLabel*>("txParameterMessage")->setText(text);
    dialog->ParameterCheckBox()->setText("Nicht mehr anzeigen");
    dialog->ParameterCheckBox()->setChecked(checked);
    const int result = dialog->exec();
    checked = dialog->ParameterCheckBox()->isChecked();
    return result;
}

int VmMessageDlgCheck(const QString& text, TVmMessageKind kind, TVmMessageButtons buttons, int helpContext,
                      bool& checked) {
    return VmMessageDlgCheckEx({}, text, kind, buttons, helpContext, checked);
}

} // namespace vmc
