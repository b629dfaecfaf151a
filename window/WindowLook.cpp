#include "window/WindowLook.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>
#include <limits>

#include "sheet/QtText.h"

namespace quorlith {

namespace {

// The smallest text drawn, in pixels of the screen: a window whose pixels are several of the
// screen's (a device pixel ratio above 1) may draw smaller ones of its own.
constexpr int kSmallestFontPixels = 9;

// The window definition's sizes are for a 9 pt desktop font.
constexpr double kDefinitionPoints = 9.0;

bool IsLight(const QPalette& colours) {
    return colours.color(QPalette::Window).lightness() >
           colours.color(QPalette::WindowText).lightness();
}

// Draws the control in the largest font size up to its own for which fits holds, or in the
// smallest one tried.
template <class Fits>
void ShrinkFontToFit(QWidget* control, Fits fits) {
    QFont font = control->font();
    if (fits(font)) return;
    const int smallest = std::max(
        1, static_cast<int>(std::ceil(kSmallestFontPixels / control->devicePixelRatioF())));
    for (int pixels = QFontInfo(font).pixelSize() - 1; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        if (fits(font)) break;
    }
    control->setFont(font);
}

// The captions' boxes hold two lines of a 12-pixel font. Where the platform's default font is
// larger, a caption that would not fit its box even wrapped is drawn in the largest smaller size
// that fits, so that no part of it is cut off.
void FitCaption(QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty()) return;
    ShrinkFontToFit(label, [&](const QFont& font) {
        const QRect needed = QFontMetrics(font).boundingRect(
            QRect(0, 0, label->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
        return needed.width() <= label->width() && needed.height() <= label->height();
    });
}

// QLineEdit keeps this many pixels free on either side of its text, and one for the cursor.
constexpr int kLineEditMargin = 2;
constexpr int kCursorWidth = 1;

}  // namespace

double WindowScale(const QFont& font) {
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    return std::max(1.0, points / kDefinitionPoints);
}

WindowFit FitWindow(double wanted, const QSize& outerAtOne, const QSize& available) {
    const auto outerAt = [&](double scale) {
        return QSize(static_cast<int>(std::lround(outerAtOne.width() * scale)),
                     static_cast<int>(std::lround(outerAtOne.height() * scale)));
    };
    const auto fits = [&](const QSize& outer) {
        return outer.width() <= available.width() && outer.height() <= available.height();
    };
    double scale = std::max(wanted, 1.0);
    if (!available.isEmpty() && !outerAtOne.isEmpty()) {
        scale = std::min({scale, static_cast<double>(available.width()) / outerAtOne.width(),
                          static_cast<double>(available.height()) / outerAtOne.height()});
        // A quotient rounded up in its last bit could round the size a pixel past the area.
        while (scale > kLeastWindowScale && !fits(outerAt(scale))) {
            scale = std::nextafter(scale, 0.0);
        }
    }
    // A scale of exactly 1 keeps the definition's sizes to the pixel.
    scale = std::max(scale, kLeastWindowScale);
    return WindowFit{scale, outerAt(scale)};
}

QPoint WindowPlace(const QRect& screen, const QRect& available, const QSize& outer) {
    // Integer division rounds toward zero, also for a screen narrower than the window.
    QPoint at(screen.x() + (screen.width() - outer.width()) / 2,
              screen.y() + (screen.height() - outer.height()) / 2);
    if (available.isEmpty()) return at;
    const auto into = [](int start, int length, int areaStart, int areaLength) {
        return std::max(areaStart, std::min(start, areaStart + areaLength - length));
    };
    at.setX(into(at.x(), outer.width(), available.x(), available.width()));
    at.setY(into(at.y(), outer.height(), available.y(), available.height()));
    return at;
}

QFont FittedFont(const QFont& desktop, double wanted, double fitted) {
    if (fitted >= wanted) return desktop;
    QFont font = desktop;
    const double shrink = fitted / wanted;
    if (desktop.pointSizeF() > 0) {
        font.setPointSizeF(desktop.pointSizeF() * shrink);
    } else {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(desktop.pixelSize() * shrink))));
    }
    return font;
}

// The window's own colours: the light ones of its definition (the dialog face, white boxes,
// black text), whatever the desktop's palette, since the captions and the page's text are
// black. The desktop's palette serves while it is a light one; under a dark one the style's
// own palette, light, does. Every colour is set, so that none follows a later change of the
// desktop's palette. Windows of their own (message boxes, dialogs) do not inherit it.
QPalette FixedPalette(const QStyle* style) {
    QPalette chosen = QApplication::palette();
    if (!IsLight(chosen)) chosen = style->standardPalette();
    if (!IsLight(chosen)) chosen = QPalette(QColor(0xEF, 0xEF, 0xEF));
    QPalette fixed;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            if (role != QPalette::NoRole) fixed.setBrush(group, role, chosen.brush(group, role));
        }
    }
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            fixed.setColor(group, role, Qt::black);
        }
        fixed.setColor(group, QPalette::Base, Qt::white);
    }
    return fixed;
}

// The identity box shows a whole identity number, 17 digits and the check character, without
// scrolling: where its font is too wide for that, it draws in the largest smaller size that fits.
void FitIdentityBox(QLineEdit* edit) {
    const QString widest = QStringLiteral("00000000000000000X");
    QStyleOptionFrame panel;
    panel.initFrom(edit);
    panel.rect = edit->rect();
    panel.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, edit)
                               .marginsRemoved(edit->textMargins());
    const int room = contents.width() - 2 * kLineEditMargin;
    ShrinkFontToFit(edit, [&](const QFont& font) {
        return QFontMetrics(font).horizontalAdvance(widest) + kCursorWidth <= room;
    });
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

}  // namespace quorlith
