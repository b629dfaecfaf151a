// The window's look: how much it grows with the desktop's font, the light colours it keeps under
// any desktop theme, and its labels and edit boxes made and fitted to their places, so that no
// caption and no whole identity number is cut off.
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "text/Text.h"

class QStyle;

namespace quorlith {

// How much larger than the window definition's the window is: the desktop font's size over the
// 9 pt the definition was made for, and 1 for 9 pt or smaller.
double WindowScale(const QFont& font);

// The window as it is built on a screen: the scale the font asks for (WindowScale), made smaller
// where the outer frame, outerAtOne at scale 1, would not fit the screen's available area, and
// larger than 1 only as the font asks. A screen smaller than the window at scale 1 gets it
// smaller still, down to kLeastWindowScale, below which it no longer fits.
//   FitWindow(1.0, {630, 478}, {1280, 860}) == {1.0, {630, 478}}
//   FitWindow(2.2, {630, 478}, {1280, 860}) == {1.799..., {1134, 860}}
struct WindowFit {
    double scale = 1.0;
    QSize outer;  // the outer size at that scale, frame included
};
inline constexpr double kLeastWindowScale = 0.5;
WindowFit FitWindow(double wanted, const QSize& outerAtOne, const QSize& available);
// Where an outer frame of that size goes: centred on the screen, rounded toward zero, then
// moved the least that brings it inside the available area (the part the desktop's panels
// leave free); where it is larger than that area, its top-left corner is the area's, so that
// the title bar stays within reach.
QPoint WindowPlace(const QRect& screen, const QRect& available, const QSize& outer);
// The font the window's texts are drawn in when it is built at `fitted` while the desktop's
// font asks for `wanted`: the desktop's own where they are the same, else one fitted/wanted as
// large, so that every text keeps its room in the smaller window.
QFont FittedFont(const QFont& desktop, double wanted, double fitted);

// The window's own colours: the light ones of its definition (the dialog face, white boxes,
// black text), whatever the desktop's palette. Every colour is set, so that none follows a later
// change of the desktop's palette.
QPalette FixedPalette(const QStyle* style);

// A label of the window: opaque, black, plain text wrapped in its box, drawn smaller where the
// font would not fit the box even wrapped.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place, const Text& text);
// An edit box of the window: white, black text, no input method (every character arrives as a
// key press, so that the typed-character filter sees it), no length limit.
QLineEdit* MakeEditBox(QWidget* parent, const QString& name, const QRect& place);
// The identity box shows a whole identity number, 17 digits and the check character, without
// scrolling: where its font is too wide for that, it draws in the largest smaller size that fits.
void FitIdentityBox(QLineEdit* edit);

}  // namespace quorlith
