#include "window/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <cmath>

#include "query/IdentityNumber.h"
#include "query/ReloadCaptcha.h"
#include "query/SubmitQuery.h"
#include "query/WindowTexts.h"
#include "sheet/QtText.h"
#include "window/AboutEntry.h"
#include "window/FindBar.h"
#include "window/KeptSettings.h"
#include "window/MessageBox.h"
#include "window/WindowLook.h"

namespace quorlith {

namespace {

// Tells assistive technology that a control shows something new.
void Announce(QWidget* control, QAccessible::Event what) {
    QAccessibleEvent event(control, what);
    QAccessible::updateAccessibility(&event);
}

// The part of the screen the window opens on (the primary one) that the desktop's panels leave
// free; empty without a screen.
QRect AvailableArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

MainWindow::MainWindow(SiteUrls site, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      site_(std::move(site)) {
    // As large as the desktop's font asks, as far as the screen has room for; where it has less,
    // the texts shrink with the window.
    const double wanted = WindowScale(QApplication::font());
    scale_ = FitWindow(wanted, QSize(kOuterWidth, kOuterHeight), AvailableArea().size()).scale;
    if (scale_ != wanted) setFont(FittedFont(QApplication::font(), wanted, scale_));
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quorlith"));
    setFixedSize(scaled(QRect(0, 0, kClientWidth, kClientHeight)).size());
    // Before the controls are made, which take their colours from it.
    setPalette(FixedPalette(style()));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    // Created from back to front: a later sibling lies in front of an earlier one.
    resultBox_ = new HypertextBox(this);
    resultBox_->setObjectName(QStringLiteral(u"简单超文本框1"));
    resultBox_->setGeometry(scaled(QRect(8, -72, 605, 512)));
    // The page grows with the window, so that the rows hidden behind the band hide what they
    // hide at 9 pt.
    resultBox_->setPageScale(scale_);

    topBand_ = MakeLabel(this, QStringLiteral(u"标签4"), scaled(QRect(0, 0, 656, 96)), Text());
    ticketEdit_ = MakeEditBox(this, QStringLiteral(u"编辑框1"), scaled(QRect(80, 16, 312, 24)));
    identityEdit_ = MakeEditBox(this, QStringLiteral(u"编辑框2"), scaled(QRect(80, 48, 128, 24)));
    FitIdentityBox(identityEdit_);
    ticketCaption_ = MakeLabel(this, QStringLiteral(u"标签1"), scaled(QRect(24, 16, 56, 24)),
                               kTicketCaptionText);
    identityCaption_ = MakeLabel(this, QStringLiteral(u"标签2"), scaled(QRect(24, 48, 56, 24)),
                                 kIdentityCaptionText);

    queryButton_ = new QPushButton(ToQString(kQueryName), this);
    queryButton_->setObjectName(QStringLiteral(u"按钮1"));
    queryButton_->setGeometry(scaled(QRect(536, 16, 72, 56)));
    // Enter must never start a query.
    queryButton_->setAutoDefault(false);
    queryButton_->setDefault(false);

    captchaEdit_ = MakeEditBox(this, QStringLiteral(u"编辑框3"), scaled(QRect(280, 48, 112, 24)));
    captchaCaption_ = MakeLabel(this, QStringLiteral(u"标签3"), scaled(QRect(232, 48, 48, 24)),
                                kCaptchaCaptionText);

    captchaPicture_ = new PictureBox(this);
    captchaPicture_->setObjectName(QStringLiteral(u"图片框1"));
    captchaPicture_->setGeometry(scaled(QRect(400, 16, 120, 56)));
    captchaPicture_->setToolTip(ToQString(kCaptchaPictureHint));
    captchaPicture_->setNotice(ToQString(kCaptchaFailedNotice));

    // In the band's free strip below the controls; a child of the band, in front of it.
    statusLine_ = new StatusLine(topBand_);
    statusLine_->setObjectName(QStringLiteral(u"状态行"));
    statusLine_->setGeometry(scaled(QRect(24, 74, 584, 20)));

    ticketCaption_->setBuddy(ticketEdit_);
    identityCaption_->setBuddy(identityEdit_);
    captchaCaption_->setBuddy(captchaEdit_);
    ticketEdit_->setAccessibleName(ToQString(kTicketName));
    identityEdit_->setAccessibleName(ToQString(kIdentityName));
    captchaEdit_->setAccessibleName(ToQString(kCaptchaName));
    captchaPicture_->setAccessibleName(ToQString(kCaptchaPictureName));
    captchaPicture_->setAccessibleDescription(ToQString(kCaptchaPictureHint));
    resultBox_->setAccessibleName(ToQString(kResultBoxName));

    for (QWidget* w :
         {static_cast<QWidget*>(resultBox_), static_cast<QWidget*>(topBand_),
          static_cast<QWidget*>(ticketEdit_), static_cast<QWidget*>(identityEdit_),
          static_cast<QWidget*>(ticketCaption_), static_cast<QWidget*>(identityCaption_),
          static_cast<QWidget*>(queryButton_), static_cast<QWidget*>(captchaEdit_),
          static_cast<QWidget*>(captchaCaption_), static_cast<QWidget*>(captchaPicture_)}) {
        w->raise();
    }

    // The band hides the box's rows above its bottom edge, wherever the two are placed.
    placeBand();
    topBand_->installEventFilter(this);
    findBar_ = new FindBar(resultBox_, this);

    keyboardOrder_ = {ticketEdit_, identityEdit_, queryButton_, captchaEdit_, resultBox_};
    for (size_t i = 0; i + 1 < keyboardOrder_.size(); ++i) {
        setTabOrder(keyboardOrder_[i], keyboardOrder_[i + 1]);
    }
    for (QWidget* w : keyboardOrder_) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(this);
    }
    findBar_->editor()->installEventFilter(this);
    // Digits typed as soon as the window appears go into the first box.
    ticketEdit_->setFocus(Qt::OtherFocusReason);

    scoreSheet_ = new ScoreSheetActions(this, resultBox_, *this, [this] {
        return SheetContext{pageQueried_, ToQString(ShortSiteName(site_.result)),
                            ToQString(pageTicket_)};
    });
    QAction* about = MakeAboutEntry(this, *this);
    resultBox_->setContextMenuEntries([this, about](QMenu* menu) {
        scoreSheet_->addTo(menu);
        menu->addSeparator();
        menu->addAction(about);
    });

    connect(resultBox_, &HypertextBox::zoomChosen, this, &MainWindow::onZoomChosen);
    connect(captchaPicture_, &PictureBox::leftButtonReleased, this, &MainWindow::onCaptchaClicked);
    connect(queryButton_, &QPushButton::clicked, this, &MainWindow::onQueryClicked);
    connect(identityEdit_, &QLineEdit::textChanged, this, &MainWindow::onIdentityChanged);
}

void MainWindow::keepSettingsIn(QSettings* store) {
    store_ = store;
    scoreSheet_->keepFolderIn(store);
    if (store == nullptr) return;
    if (const std::optional<int> percent = KeptZoomPercent(*store)) {
        resultBox_->setZoomPercent(*percent);
    }
}

// Said briefly, and kept for the next run.
void MainWindow::onZoomChosen(int percent, int shownPercent) {
    statusLine_->showNote(ZoomNote(shownPercent));
    if (store_ != nullptr) KeepZoomPercent(*store_, percent);
}

void MainWindow::raiseCreated() {
    ReloadCaptcha(*this, site_);
}

void MainWindow::showCentred() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(WindowPlace(screen->geometry(), screen->availableGeometry(),
                         scaled(QRect(0, 0, kOuterWidth, kOuterHeight)).size()));
    }
    show();
}

QRect MainWindow::scaled(const QRect& defined) const {
    const auto at = [this](int value) { return static_cast<int>(std::lround(value * scale_)); };
    return QRect(at(defined.x()), at(defined.y()), at(defined.width()), at(defined.height()));
}

QWidget* MainWindow::control(Control control) const {
    switch (control) {
        case Control::kCaptchaPicture:
            return captchaPicture_;
        case Control::kTicketCaption:
            return ticketCaption_;
        case Control::kIdentityCaption:
            return identityCaption_;
        case Control::kCaptchaCaption:
            return captchaCaption_;
        case Control::kTopBand:
            return topBand_;
        case Control::kTicketEdit:
            return ticketEdit_;
        case Control::kIdentityEdit:
            return identityEdit_;
        case Control::kCaptchaEdit:
            return captchaEdit_;
        case Control::kQueryButton:
            return queryButton_;
        case Control::kResultBox:
            return resultBox_;
    }
    return nullptr;
}

Text MainWindow::ReadControlText(Control which) {
    QWidget* w = control(which);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQString(edit->text());
    if (auto* label = qobject_cast<QLabel*>(w)) return FromQString(label->text());
    if (auto* button = qobject_cast<QPushButton*>(w)) return FromQString(button->text());
    return Text();
}

void MainWindow::WriteControlText(Control which, const Text& text) {
    if (closed_) return;
    QWidget* w = control(which);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(ToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(w); label && w != captchaPicture_) {
        label->setText(ToQString(text));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(ToQString(text));
    }
}

void MainWindow::SetPictureBytes(Control which, const Bytes& image) {
    if (closed_ || which != Control::kCaptchaPicture) return;
    captchaPicture_->setPictureBytes(image);
    Announce(captchaPicture_, QAccessible::NameChanged);
    statusLine_->setCaptchaFailure(
        captchaPicture_->hasPicture() ? Text()
                                      : SiteFailure(kCaptchaFailedStatus, SiteName(site_.captcha)));
}

void MainWindow::SetHypertextBytes(Control which, const Bytes& html) {
    if (closed_ || which != Control::kResultBox) return;
    // The box itself tells assistive technology that its old text went and the new page came.
    resultBox_->setHypertextBytes(html);
    if (html.empty()) {
        pageTicket_ = Text();
        pageQueried_ = QDateTime();
    }
    scoreSheet_->pageShown();
}

void MainWindow::ShowMessageBox(const Text& text, int32_t style, const Text& title) {
    // A box would hold the program open after its window has gone, and nobody asked.
    if (closed_) return;
    // A box that comes up while an outer request still waits gets the ordinary pointer.
    const bool waiting = statusLine_->waiting();
    if (waiting) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    quorlith::ShowMessageBox(text, style, title);
    if (waiting) QGuiApplication::restoreOverrideCursor();
}

void MainWindow::BeginWait(Activity activity) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    statusLine_->beginWait(activity);
}

void MainWindow::EndWait() {
    QGuiApplication::restoreOverrideCursor();
    statusLine_->endWait();
}

void MainWindow::ShowQueryStatus(const Text& ticket, const Text& failure) {
    if (closed_) return;
    if (failure.empty()) {
        pageTicket_ = ticket;
        pageQueried_ = QDateTime::currentDateTime();
    }
    statusLine_->queryEnded(failure, pageTicket_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted()) return;
    closed_ = true;
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event) {
    closed_ = false;
    QWidget::showEvent(event);
}

void MainWindow::onCaptchaClicked() {
    reloadCaptchaAfresh();
}

// What was typed into the captcha box belonged to the picture that is going.
void MainWindow::reloadCaptchaAfresh() {
    captchaEdit_->clear();
    ReloadCaptcha(*this, site_);
}

void MainWindow::onQueryClicked() {
    SubmitQuery(*this, site_);
}

// A wrong check character is only said: the query still sends the number as it stands.
void MainWindow::onIdentityChanged() {
    // Judged as the query would send it (full-width digits folded, blanks gone).
    const Text sent = TypedValue(FromQString(identityEdit_->text()), /*identity=*/true);
    if (HasWrongCheckCharacter(sent)) {
        if (statusLine_->note() != kIdentityCheckNote) statusLine_->showNote(kIdentityCheckNote);
    } else if (statusLine_->note() == kIdentityCheckNote) {
        statusLine_->showNote(Text());
    }
}

bool MainWindow::handleKey(const QKeyEvent& event, KeyPlace place) {
    const std::optional<KeyCommand> key = CommandForKey(event, place);
    if (!key) return false;
    if (!(key->actsOnceWhenHeld && isRepeat(event))) run(key->command);
    return true;
}

// X11 repeats a key held down as a release and a press with the same time stamp; Qt marks the
// press a repeat only when it finds both in its queue together, which it often does not for the
// first repeat, nor while a query's wait reads the events one by one.
bool MainWindow::isRepeat(const QKeyEvent& press) const {
    if (press.isAutoRepeat()) return true;
    return press.timestamp() != 0 && press.key() == lastRelease_.key &&
           press.timestamp() == lastRelease_.timestamp;
}

void MainWindow::noteRelease(const QKeyEvent& release) {
    lastRelease_ = KeyRelease{release.key(), release.timestamp()};
}

void MainWindow::run(WindowCommand command) {
    switch (command) {
        case WindowCommand::kSave:
            ScoreSheetActions::trigger(scoreSheet_->saveAction());
            return;
        case WindowCommand::kPrint:
            ScoreSheetActions::trigger(scoreSheet_->printAction());
            return;
        case WindowCommand::kFind:
            findBar_->open();
            return;
        case WindowCommand::kFindNext:
        case WindowCommand::kFindPrevious:
            findBar_->step(command == WindowCommand::kFindNext);
            return;
        case WindowCommand::kCloseFindBar:
            findBar_->dismiss();
            return;
        case WindowCommand::kZoomIn:
        case WindowCommand::kZoomOut:
            resultBox_->stepZoom(command == WindowCommand::kZoomIn ? 1 : -1);
            return;
        case WindowCommand::kZoomReset:
            resultBox_->chooseZoom(100);
            return;
        case WindowCommand::kReloadCaptcha:
            // The new captcha is typed next.
            captchaEdit_->setFocus(Qt::ShortcutFocusReason);
            reloadCaptchaAfresh();
            return;
        case WindowCommand::kNextControl:
        case WindowCommand::kPreviousControl:
            moveFocus(command == WindowCommand::kNextControl);
            return;
        case WindowCommand::kClose:
            close();
            return;
        case WindowCommand::kNothing:
            return;
        case WindowCommand::kQuery:
            queryButton_->click();
            return;
        case WindowCommand::kSayHowToQuery:
            statusLine_->showNote(kHowToQueryNote);
            return;
    }
}

void MainWindow::moveFocus(bool forward) {
    const int n = static_cast<int>(keyboardOrder_.size());
    // The window's focus child, not hasFocus(): that is false for every control while the window
    // is not the active one, though keys still reach it (a desktop with no window manager).
    const QWidget* current = focusWidget();
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (keyboardOrder_[static_cast<size_t>(i)] == current) at = i;
    }
    // From the find bar, as if it lay just before the result box.
    if (at < 0 && findBar_->isAncestorOf(current)) at = n - 1 - (forward ? 1 : 0);
    if (at < 0) at = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        QWidget* next =
            keyboardOrder_[static_cast<size_t>(((at + (forward ? step : -step)) % n + n) % n)];
        if (next->isVisibleTo(this) && next->isEnabled()) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void MainWindow::placeBand() {
    resultBox_->setHiddenTop(topBand_->geometry().bottom() + 1 - resultBox_->y());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == topBand_ || watched == resultBox_) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeBand();
    }
    if (event->type() == QEvent::KeyRelease) noteRelease(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool inEditBox =
            watched == ticketEdit_ || watched == identityEdit_ || watched == captchaEdit_;
        if (watched == findBar_->editor() && handleKey(*key, KeyPlace::kFindBar)) return true;
        if ((inEditBox || watched == queryButton_) && handleKey(*key, KeyPlace::kQueryForm)) {
            return true;
        }
        if (handleKey(*key, KeyPlace::kWindow)) return true;
        if (watched == queryButton_ && key->key() != Qt::Key_Space && TypesCharacter(*key)) {
            // Typed on the button (the next box was meant), it goes nowhere; the line says how a
            // query is sent.
            statusLine_->showNote(kHowToQueryNote);
            return true;
        }
        if (inEditBox) {
            switch (FilterTypedKey(*key, watched == identityEdit_)) {
                case TypedKey::kPass:
                    break;
                case TypedKey::kDrop:
                    return true;
                case TypedKey::kCheckCharacter:
                    identityEdit_->insert(QStringLiteral("X"));
                    return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(*event, KeyPlace::kWindow)) QWidget::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    noteRelease(*event);
    QWidget::keyReleaseEvent(event);
}

bool MainWindow::focusNextPrevChild(bool next) {
    moveFocus(next);
    return true;
}

}  // namespace quorlith
