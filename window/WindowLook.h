// The window's look: how much it grows with the desktop's font, the light colours it keeps under
// any desktop theme, and its labels and edit boxes made and fitted to their places, so that no
// caption and no whole identity number is cut off.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRect>
#include <QString>

#include "text/Text.h"

class QFont;
class QStyle;

namespace quorlith {

// How much larger than the window definition's the window is: the desktop font's size over the
// 9 pt the definition was made for, and 1 for 9 pt or smaller.
double WindowScale(const QFont& font);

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
