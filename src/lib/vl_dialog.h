// The frame every dialog of the program shares: a white header strip with the headline, the dialog's own
// content between two separator lines, and a button strip.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vmc {

class TvmDialog : public QDialog {
    Q_OBJECT
public:
    enum TButtons { dbOkCancel, dbOk, dbNone };

    // Heights of the header and button strips at 96 dpi; Qt scales them on denser screens.
    static constexpr int HeaderHeight = 41;
    static constexpr int ButtonStripHeight = 41;

    explicit TvmDialog(QWidget* parent, const QString& headline = {}, TButtons buttons = dbOkCancel);

    void SetHeadline(const QString& text);
    QString Headline() const;
    // The dialog puts its own layout and controls in here.
    QWidget* ContentArea() { return FContent; }
    // The strip under the content. With dbNone it has no layout, so a dialog can place its own buttons.
    QWidget* ButtonStrip() { return FButtonStrip; }
    // Object name "btOk", nullptr with dbNone.
    QPushButton* OkButton() { return FOk; }
    // Object name "btCancel", nullptr with dbOk and dbNone.
    QPushButton* CancelButton() { return FCancel; }

protected:
    // With dbOk the one button is also the cancel button, so Esc confirms.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateButtons(TButtons buttons);

    QLabel* FHeadline = nullptr;
    QWidget* FContent = nullptr;
    QWidget* FButtonStrip = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
};

} // namespace vmc
