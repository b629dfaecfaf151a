#include "app/MainWindow.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <limits>

#include "app/MessageBox.h"
#include "app/QtText.h"
#include "app/ReloadCaptcha.h"
#include "app/SubmitQuery.h"

namespace quorlith {

namespace {

// Initial texts, code page 936.
const Text kTicketCaptionText = "\xD7\xBC\xBF\xBC\xD6\xA4\xBA\xC5\xA3\xBA";    // 准考证号：
const Text kIdentityCaptionText = "\xC9\xED\xB7\xDD\xD6\xA4\xBA\xC5\xA3\xBA";  // 身份证号：
const Text kCaptchaCaptionText = "\xD1\xE9\xD6\xA4\xC2\xEB\xA3\xBA";           // 验证码：
const Text kQueryButtonText = "\xB2\xE9\xD1\xAF";                              // 查询

// What assistive technology names the controls by, code page 936: the captions without their
// colons, the captcha picture, the result page.
const Text kEdit1Name = "\xD7\xBC\xBF\xBC\xD6\xA4\xBA\xC5";                   // 准考证号
const Text kEdit2Name = "\xC9\xED\xB7\xDD\xD6\xA4\xBA\xC5";                   // 身份证号
const Text kEdit3Name = "\xD1\xE9\xD6\xA4\xC2\xEB";                           // 验证码
const Text kCaptchaPictureName = "\xD1\xE9\xD6\xA4\xC2\xEB\xCD\xBC\xC6\xAC";  // 验证码图片
const Text kResultBoxName = "\xB2\xE9\xD1\xAF\xBD\xE1\xB9\xFB";               // 查询结果
// 看不清？点击图片或按 F5 换一张: the picture's tooltip and accessible description.
const Text kCaptchaPictureHint =
    "\xBF\xB4\xB2\xBB\xC7\xE5\xA3\xBF\xB5\xE3\xBB\xF7\xCD\xBC\xC6\xAC\xBB\xF2\xB0\xB4"
    " F5 "
    "\xBB\xBB\xD2\xBB\xD5\xC5";

constexpr int kSmallestCaptionPixels = 9;

// The captions' boxes hold two lines of a 12-pixel font. Where the platform's default font is
// larger, a caption that would not fit its box even wrapped is drawn in the largest smaller size
// that fits, so that no part of it is cut off.
void FitCaption(QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty()) return;
    const auto fits = [&](const QFont& font) {
        const QRect needed = QFontMetrics(font).boundingRect(
            QRect(0, 0, label->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
        return needed.width() <= label->width() && needed.height() <= label->height();
    };
    QFont font = label->font();
    if (fits(font)) return;
    for (int pixels = QFontInfo(font).pixelSize() - 1; pixels >= kSmallestCaptionPixels; --pixels) {
        font.setPixelSize(pixels);
        if (fits(font)) break;
    }
    label->setFont(font);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place, const Text& text) {
    auto* label = new QLabel(ToQString(text), parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFrameStyle(QFrame::NoFrame);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Opaque: the band 标签4 hides the top of the hypertext box behind it.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Window);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(colours);
    FitCaption(label);
    return label;
}

QLineEdit* MakeEditBox(QWidget* parent, const QString& name, const QRect& place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setFrame(true);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->setMaxLength(std::numeric_limits<int>::max());
    // Characters arrive as key presses only, so that the typed-character filter sees them all.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    QPalette colours = edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Text, Qt::black);
    }
    // A selection left behind when the window loses the focus is not shown.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    edit->setPalette(colours);
    return edit;
}

bool IsAllowedTypedCharacter(QChar c) {
    return c.unicode() < 32 || c.unicode() == 0x7F || (c >= u'0' && c <= u'9') || c == u'-';
}

// Tells assistive technology that a control shows something new.
void Announce(QWidget* control, QAccessible::Event what) {
    QAccessibleEvent event(control, what);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

TypedKey FilterTypedKey(const QKeyEvent& event, bool takesCheckCharacter) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return TypedKey::kPass;
    if (event.key() == Qt::Key_Delete) return TypedKey::kPass;
    const QString typed = event.text();
    if (takesCheckCharacter && (typed == QLatin1String("X") || typed == QLatin1String("x"))) {
        return TypedKey::kCheckCharacter;
    }
    for (QChar c : typed) {
        if (!IsAllowedTypedCharacter(c)) return TypedKey::kDrop;
    }
    return TypedKey::kPass;
}

MainWindow::MainWindow(SiteUrls site, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      site_(std::move(site)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quorlith"));
    setFixedSize(kClientWidth, kClientHeight);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    // Created from back to front: a later sibling lies in front of an earlier one.
    resultBox_ = new HypertextBox(this);
    resultBox_->setObjectName(QStringLiteral(u"简单超文本框1"));
    resultBox_->setGeometry(8, -72, 605, 512);

    topBand_ = MakeLabel(this, QStringLiteral(u"标签4"), QRect(0, 0, 656, 96), Text());
    ticketEdit_ = MakeEditBox(this, QStringLiteral(u"编辑框1"), QRect(80, 16, 312, 24));
    identityEdit_ = MakeEditBox(this, QStringLiteral(u"编辑框2"), QRect(80, 48, 128, 24));
    ticketCaption_ =
        MakeLabel(this, QStringLiteral(u"标签1"), QRect(24, 16, 56, 24), kTicketCaptionText);
    identityCaption_ =
        MakeLabel(this, QStringLiteral(u"标签2"), QRect(24, 48, 56, 24), kIdentityCaptionText);

    queryButton_ = new QPushButton(ToQString(kQueryButtonText), this);
    queryButton_->setObjectName(QStringLiteral(u"按钮1"));
    queryButton_->setGeometry(536, 16, 72, 56);
    // Enter must never start a query.
    queryButton_->setAutoDefault(false);
    queryButton_->setDefault(false);

    captchaEdit_ = MakeEditBox(this, QStringLiteral(u"编辑框3"), QRect(280, 48, 112, 24));
    captchaCaption_ =
        MakeLabel(this, QStringLiteral(u"标签3"), QRect(232, 48, 48, 24), kCaptchaCaptionText);

    captchaPicture_ = new PictureBox(this);
    captchaPicture_->setObjectName(QStringLiteral(u"图片框1"));
    captchaPicture_->setGeometry(400, 16, 120, 56);
    captchaPicture_->setToolTip(ToQString(kCaptchaPictureHint));

    ticketCaption_->setBuddy(ticketEdit_);
    identityCaption_->setBuddy(identityEdit_);
    captchaCaption_->setBuddy(captchaEdit_);
    ticketEdit_->setAccessibleName(ToQString(kEdit1Name));
    identityEdit_->setAccessibleName(ToQString(kEdit2Name));
    captchaEdit_->setAccessibleName(ToQString(kEdit3Name));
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

    keyboardOrder_ = {ticketEdit_, identityEdit_, queryButton_, captchaEdit_, resultBox_};
    for (size_t i = 0; i + 1 < keyboardOrder_.size(); ++i) {
        setTabOrder(keyboardOrder_[i], keyboardOrder_[i + 1]);
    }
    for (QWidget* w : keyboardOrder_) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(this);
    }
    // Digits typed as soon as the window appears go into the first box.
    ticketEdit_->setFocus(Qt::OtherFocusReason);

    scoreSheet_ = new ScoreSheetActions(this, resultBox_, *this);
    resultBox_->setContextMenuEntries([this](QMenu* menu) { scoreSheet_->addTo(menu); });

    connect(captchaPicture_, &PictureBox::leftButtonReleased, this, &MainWindow::onCaptchaClicked);
    connect(queryButton_, &QPushButton::clicked, this, &MainWindow::onQueryClicked);
}

void MainWindow::raiseCreated() {
    ReloadCaptcha(*this, site_);
}

void MainWindow::showCentred() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Integer division rounds toward zero, also for a screen narrower than the window.
        move(area.x() + (area.width() - kOuterWidth) / 2,
             area.y() + (area.height() - kOuterHeight) / 2);
    }
    show();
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
}

void MainWindow::SetHypertextBytes(Control which, const Bytes& html) {
    // The box itself tells assistive technology that its old text went and the new page came.
    if (closed_ || which != Control::kResultBox) return;
    // The page came from the innermost query under way; its ticket is read before the box's own
    // wait, during which another query may show its page.
    const QString ticket = queryTickets_.empty() ? QString() : queryTickets_.back();
    resultBox_->setHypertextBytes(html);
    scoreSheet_->pageShown(ticket);
}

void MainWindow::ShowMessageBox(const Text& text, int32_t style, const Text& title) {
    // A box would hold the program open after its window has gone, and nobody asked.
    if (closed_) return;
    // A box that comes up while an outer request still waits gets the ordinary pointer.
    if (waits_ > 0) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    quorlith::ShowMessageBox(text, style, title);
    if (waits_ > 0) QGuiApplication::restoreOverrideCursor();
}

void MainWindow::BeginWait() {
    ++waits_;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::EndWait() {
    --waits_;
    QGuiApplication::restoreOverrideCursor();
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
    ReloadCaptcha(*this, site_);
}

void MainWindow::onQueryClicked() {
    // The page a query brings is named after the ticket number it was sent with, whatever is
    // typed while it waits.
    queryTickets_.push_back(ticketEdit_->text());
    SubmitQuery(*this, site_);
    queryTickets_.pop_back();
}

bool MainWindow::handleWindowKey(QKeyEvent* event) {
    if (scoreSheet_->handleKey(*event)) return true;
    const bool shifted = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Tab:
            moveFocus(!shifted);
            return true;
        case Qt::Key_Backtab:
            moveFocus(/*forward=*/false);
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_F1:
            return true;
        case Qt::Key_F5:
            // A key held down repeats; one press fetches one captcha.
            if (!event->isAutoRepeat()) ReloadCaptcha(*this, site_);
            return true;
        default:
            return false;
    }
}

void MainWindow::moveFocus(bool forward) {
    const int n = static_cast<int>(keyboardOrder_.size());
    // The window's focus child, not hasFocus(): that is false for every control while the window
    // is not the active one, though keys still reach it (a desktop with no window manager).
    const QWidget* current = focusWidget();
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (keyboardOrder_[i] == current) at = i;
    }
    if (at < 0) at = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        QWidget* next = keyboardOrder_[((at + (forward ? step : -step)) % n + n) % n];
        if (next->isVisibleTo(this) && next->isEnabled()) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleWindowKey(key)) return true;
        if (watched == ticketEdit_ || watched == identityEdit_ || watched == captchaEdit_) {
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
    if (!handleWindowKey(event)) QWidget::keyPressEvent(event);
}

bool MainWindow::focusNextPrevChild(bool next) {
    moveFocus(next);
    return true;
}

}  // namespace quorlith
