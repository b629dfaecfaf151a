// MainWindow: the program's one window, with its ten controls, its keyboard rules and the
// window-system operations on which the event handlers act.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <vector>

#include "app/HypertextBox.h"
#include "app/PictureBox.h"
#include "app/ScoreSheetActions.h"
#include "app/SiteUrls.h"
#include "app/WindowOperations.h"

namespace quorlith {

class MainWindow : public QWidget, public WindowOperations {
    Q_OBJECT

public:
    // The client area; the outer frame is taken as 630 x 478 when the window is centred.
    static constexpr int kClientWidth = 624;
    static constexpr int kClientHeight = 449;
    static constexpr int kOuterWidth = 630;
    static constexpr int kOuterHeight = 478;

    // Builds the window and its controls, hidden. The handlers talk to the given site.
    explicit MainWindow(SiteUrls site, QWidget* parent = nullptr);

    // The created event: runs its handler (a captcha reload). Start-up raises it once, before
    // the window is first shown.
    void raiseCreated();
    // Shows the window centred on the primary screen, taking the outer size as 630 x 478.
    void showCentred();
    // From the close until the window is next shown, the handlers still unwinding from their
    // waits leave the controls as they are and show no message box.
    bool isClosed() const { return closed_; }

    QWidget* control(Control control) const;
    PictureBox* pictureBox() const { return captchaPicture_; }
    HypertextBox* hypertextBox() const { return resultBox_; }
    // Saving and printing the page shown (Ctrl+S, Ctrl+P, the result box's context menu).
    ScoreSheetActions* scoreSheet() const { return scoreSheet_; }
    // The controls that take the focus from the keyboard, in Tab order.
    const std::array<QWidget*, 5>& keyboardOrder() const { return keyboardOrder_; }

    Text ReadControlText(Control control) override;
    void WriteControlText(Control control, const Text& text) override;
    void SetPictureBytes(Control control, const Bytes& image) override;
    void SetHypertextBytes(Control control, const Bytes& html) override;
    void ShowMessageBox(const Text& text, int32_t style, const Text& title) override;
    // A busy cursor over the whole program while any request waits.
    void BeginWait() override;
    void EndWait() override;

signals:
    // The window has closed (Esc, its close button, the window manager); nothing waits for
    // anything in it any more.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The window's keys (Tab, Shift+Tab, Esc, F1, F5) reach it before the focused control, and
    // the edit boxes' typed-character filter runs before an edit box sees a key.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void onCaptchaClicked();
    void onQueryClicked();
    bool handleWindowKey(QKeyEvent* event);
    void moveFocus(bool forward);

    SiteUrls site_;
    HypertextBox* resultBox_;
    QLabel* topBand_;
    QLineEdit* ticketEdit_;
    QLineEdit* identityEdit_;
    QLabel* ticketCaption_;
    QLabel* identityCaption_;
    QPushButton* queryButton_;
    QLineEdit* captchaEdit_;
    QLabel* captchaCaption_;
    PictureBox* captchaPicture_;
    ScoreSheetActions* scoreSheet_;
    std::array<QWidget*, 5> keyboardOrder_;
    // The ticket box's text as each query now under way sent it, the innermost last.
    std::vector<QString> queryTickets_;
    int waits_ = 0;  // requests now waiting, nested ones included
    bool closed_ = false;
};

// What an edit box's typed-character filter does with a key press.
enum class TypedKey {
    kPass,            // an editing key, a shortcut or a taken character: the box handles it
    kDrop,            // a typed character the box refuses
    kCheckCharacter,  // "X" or "x" in the identity box: "X" goes in
};

// Editing keys are not typed characters: Delete and every key whose text is a control character
// (below 32, or U+007F, which Delete carries on X11) pass, and so do keys with Ctrl or Meta held
// (the clipboard shortcuts). A typed character passes when it is "0" to "9" or "-"; with
// takesCheckCharacter, "X" and "x" give kCheckCharacter; every other one is dropped.
TypedKey FilterTypedKey(const QKeyEvent& event, bool takesCheckCharacter);

}  // namespace quorlith
