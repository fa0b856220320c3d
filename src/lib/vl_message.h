// The program's message dialog: a headline, an icon for the kind of message, a text (or a check box, a
// value or passwords, by mode) and exactly the buttons the caller asks for.
#pragma once

#include "vl_dialog.h"

#include <QPointer>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace vmc {

class TvmTranslator;

enum TVmMessageKind : uint8_t { vkWarning, vkError, vkInformation, vkConfirmation, vkMessage };

enum TVmMessageButton : uint8_t {
    vbYes,
    vbNo,
    vbOk,
    vbCancel,
    vbAbort,
    vbRetry,
    vbIgnore,
    vbAll,
    vbNoToAll,
    vbYesToAll,
    vbHelp,
    vbCount
};

// A set of buttons in 16 bits: bit n is button n.
class TVmMessageButtons {
public:
    constexpr TVmMessageButtons() = default;
    constexpr explicit TVmMessageButtons(uint16_t bits) : FBits(bits) {}
    constexpr TVmMessageButtons(std::initializer_list<TVmMessageButton> buttons) {
        for (TVmMessageButton b : buttons)
            FBits = static_cast<uint16_t>(FBits | (1U << b));
    }
    constexpr bool Contains(TVmMessageButton button) const { return (FBits >> button) & 1U; }
    constexpr uint16_t Bits() const { return FBits; }

private:
    uint16_t FBits = 0;
};

// Results of the buttons; the close box gives mrCancel.
enum TVmMessageResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

// The window caption of every message dialog: the application's display name until the program's
// project information sets its name.
QString DefaultDialogCaption();
void SetDefaultDialogCaption(const QString& caption);
// 0: buttons stay left-aligned, 1: right-aligned (the start value).
uint8_t DefaultButtonAlign();
void SetDefaultButtonAlign(uint8_t align);

class TwVmMessage : public TvmDialog {
    Q_OBJECT
public:
    explicit TwVmMessage(QWidget* parent = nullptr);

    void SetMessageText(const QString& text);
    void SetButtons(TVmMessageButtons buttons);
    void SetButtonAlign(uint8_t align);
    void SetMode(uint8_t mode);
    void SetKind(TVmMessageKind kind);
    void SetHelpContext(int context) { FHelpContext = context; }

    TVmMessageKind Kind() const { return FKind; }
    uint8_t Mode() const { return FMode; }
    TVmMessageButtons Buttons() const { return FButtons; }
    // The buttons created, left to right.
    const std::vector<QPushButton*>& ButtonList() const { return FButtonList; }
    TvmTranslator* Translator() { return FTranslator; }
    QCheckBox* ParameterCheckBox() { return cbParameter; }
    // The default headline of a kind in the current language.
    QString KindHeadline(TVmMessageKind kind) const;

    // Places the dialog there, inside the work area; otherwise it stands centred over the main window.
    void PlaceAt(const QPoint& position);

    // The close box (and every other way of rejecting) gives mrCancel.
    void reject() override;

protected:
    // Esc presses the cancel button, if there is one.
    void keyPressEvent(QKeyEvent* event) override;
    // The dialog grows until its text fits, measured in the font in use, before it appears.
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void CreatePages();
    QWidget* CreateMessagePage();
    QWidget* CreatePasswordPage();
    QWidget* CreateParameterPage();
    void SetUpTranslator();
    void AddButton(TVmMessageButton button);
    void ArrangeButtons();
    void ShowPasswordMode(int mode);
    void ShowParameterMode(int mode);
    void UpdateIcon();
    // The label of the text the mode shows.
    QLabel* ShownTextLabel() const;
    void FitToText();
    void Grow(QLabel* label, int wider, int taller);

    TVmMessageButtons FButtons;
    TVmMessageKind FKind = vkInformation;
    uint8_t FMode = 0;
    uint8_t FButtonAlign = 0;
    int FHelpContext = 0;
    bool FPlacedByCaller = false;
    std::vector<QPushButton*> FButtonList;
    QPointer<QPushButton> FCancelButton;
    TvmTranslator* FTranslator = nullptr;

    QLabel* pbIcon = nullptr;
    QStackedWidget* nbContent = nullptr;
    QLabel* txMessage = nullptr;
    QLabel* txPasswordMessage = nullptr;
    QFormLayout* FPasswordRows = nullptr;
    QLabel* txPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPassword2 = nullptr;
    QLineEdit* edOldPassword = nullptr;
    QLabel* txParameterMessage = nullptr;
    QLabel* txParameter = nullptr;
    QLineEdit* edParameter = nullptr;
    QComboBox* cbParameterList = nullptr;
    QCheckBox* cbParameter = nullptr;
};

// Creates and prepares a dialog; left and top both 0 or more place it there (kept inside the work area).
std::unique_ptr<TwVmMessage> CreateVmMessage(const QString& headline, const QString& text, uint8_t mode,
                                             TVmMessageKind kind, TVmMessageButtons buttons, int helpContext,
                                             int left, int top);
int VmMessageDlgPos(const QString& headline, const QString& text, TVmMessageKind kind,
                    TVmMessageButtons buttons, int helpContext, int left, int top);
int VmMessageDlg(const QString& headline, const QString& text, TVmMessageKind kind, TVmMessageButtons buttons,
                 int helpContext = 0);
// Shows the text with the check box "Nicht mehr anzeigen"; checked carries its state in and out,
// whichever way the dialog is closed.
int VmMessageDlgCheckEx(const QString& headline, const QString& text, TVmMessageKind kind,
                        TVmMessageButtons buttons, int helpContext, bool& checked);
int VmMessageDlgCheck(const QString& text, TVmMessageKind kind, TVmMessageButtons buttons, int helpContext,
                      bool& checked);

} // namespace vmc
