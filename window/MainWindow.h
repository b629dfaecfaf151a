// MainWindow: the program's one window: the ten controls of its definition made and placed,
// the status line and the find bar beside them, the keys of the key table (window/KeyTable.h)
// routed to what they do, and the window-system operations on which the event handlers act.
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QWidget>
#include <array>

#include "query/SiteUrls.h"
#include "query/WindowOperations.h"
#include "window/FindBar.h"
#include "window/HypertextBox.h"
#include "window/KeyTable.h"
#include "window/PictureBox.h"
#include "window/ScoreSheetActions.h"
#include "window/StatusLine.h"

namespace quorlith {

class MainWindow : public QWidget, public WindowOperations {
    Q_OBJECT

public:
    // The client area; the outer frame is taken as 630 x 478 when the window is centred.
    static constexpr int kClientWidth = 624;
    static constexpr int kClientHeight = 449;
    static constexpr int kOuterWidth = 630;
    static constexpr int kOuterHeight = 478;

    // Builds the window and its controls, hidden. The handlers talk to the given site. The
    // window takes its size from the desktop's font at this moment and the room on the primary
    // screen (see scale()).
    explicit MainWindow(SiteUrls site, QWidget* parent = nullptr);

    // How much larger than the window definition's the window is: the desktop font's size over
    // the 9 pt the definition was made for, and 1 for 9 pt or smaller; but never more than lets
    // the outer frame fit the screen's available area (FitWindow), the texts then drawn smaller.
    double scale() const { return scale_; }
    // A rectangle of the window definition (client coordinates) as this window has it.
    QRect scaled(const QRect& defined) const;

    // The zoom and the folder last saved into are kept in store from now on (KeptSettings.h),
    // and the zoom kept there is taken up at once; the window keeps nothing without one. The
    // store outlives the window.
    void keepSettingsIn(QSettings* store);

    // The created event: runs its handler (a captcha reload). Start-up raises it once, before
    // the window is first shown.
    void raiseCreated();
    // Shows the window centred on the primary screen, taking the outer size as 630 x 478 at
    // scale 1, and within the part of it that the desktop's panels leave free (WindowPlace).
    void showCentred();
    // From the close until the window is next shown, the handlers still unwinding from their
    // waits leave the controls as they are and show no message box.
    bool isClosed() const { return closed_; }

    QWidget* control(Control control) const;
    PictureBox* pictureBox() const { return captchaPicture_; }
    HypertextBox* hypertextBox() const { return resultBox_; }
    // The status line in the band below the controls: what is waited for, whose page is shown,
    // what failed.
    StatusLine* statusLine() const { return statusLine_; }
    // Ticks each second while any request waits.
    QTimer* waitClock() const { return statusLine_->clock(); }
    FindBar* findBar() const { return findBar_; }
    // Saving and printing the page shown (Ctrl+S, Ctrl+P, the result box's context menu).
    ScoreSheetActions* scoreSheet() const { return scoreSheet_; }
    // The controls that take the focus from the keyboard, in Tab order.
    const std::array<QWidget*, 5>& keyboardOrder() const { return keyboardOrder_; }

    Text ReadControlText(Control control) override;
    void WriteControlText(Control control, const Text& text) override;
    void SetPictureBytes(Control control, const Bytes& image) override;
    void SetHypertextBytes(Control control, const Bytes& html) override;
    void ShowMessageBox(const Text& text, int32_t style, const Text& title) override;
    // A busy cursor over the whole program while any request waits, and the status line saying
    // what the innermost wait is for.
    void BeginWait(Activity activity) override;
    void EndWait() override;
    void ShowQueryStatus(const Text& ticket, const Text& failure) override;

signals:
    // The window has closed (Esc, its close button, the window manager); nothing waits for
    // anything in it any more.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The window's keys (window/KeyTable.h) reach it before the focused control, and the edit
    // boxes' typed-character filter runs before an edit box sees a key.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void onCaptchaClicked();
    void onQueryClicked();
    void onIdentityChanged();
    // Looks the key up in the key table and does what it says; true when the key was taken.
    bool handleKey(const QKeyEvent& event, KeyPlace place);
    // Whether a key press repeats a key held down, which a command that acts once ignores.
    bool isRepeat(const QKeyEvent& press) const;
    void noteRelease(const QKeyEvent& release);
    void run(WindowCommand command);
    void moveFocus(bool forward);
    void reloadCaptchaAfresh();
    void placeBand();
    void onZoomChosen(int percent, int shownPercent);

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
    StatusLine* statusLine_;
    FindBar* findBar_;
    std::array<QWidget*, 5> keyboardOrder_;
    double scale_ = 1.0;
    // The ticket number the page shown was asked for, as the query sent it: the status line
    // says it and the saved file is named after it.
    Text pageTicket_;
    // When the page shown arrived from a query; invalid for a page shown without one.
    QDateTime pageQueried_;
    ScoreSheetActions* scoreSheet_;
    QSettings* store_ = nullptr;
    bool closed_ = false;
    // The last key released in the window, and when (the window system's time stamp).
    struct KeyRelease {
        int key = 0;
        quint64 timestamp = 0;
    };
    KeyRelease lastRelease_;
};

}  // namespace quorlith
