#include "window/KeyTable.h"

#include <QKeyEvent>
#include <algorithm>
#include <array>

namespace quorlith {

namespace {

// A key with the modifiers it needs and those it must not have; any other modifier may be held
// with it.
struct Combo {
    int key;
    Qt::KeyboardModifiers needs;
    Qt::KeyboardModifiers refuses;
};

struct KeyRow {
    KeyPlace place;
    WindowCommand command;
    // Qt's standard key, where there is one: matched as the platform defines it.
    std::optional<QKeySequence::StandardKey> standard;
    // Keys matched besides it: the common spellings of the same key (Ctrl+= for Ctrl++, where +
    // is a shifted key), and the window's own keys.
    std::array<std::optional<Combo>, 3> also;
    bool actsOnceWhenHeld;
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

// Rows are looked up in order; the first that matches wins.
const KeyRow kKeyTable[] = {
    // In the find bar's text box: Enter finds the next match, Shift+Enter the one before, Esc
    // closes the bar (and not the window).
    {KeyPlace::kFindBar,
     WindowCommand::kCloseFindBar,
     std::nullopt,
     {Combo{Qt::Key_Escape, kNone, kNone}},
     false},
    {KeyPlace::kFindBar,
     WindowCommand::kFindPrevious,
     std::nullopt,
     {Combo{Qt::Key_Return, Qt::ShiftModifier, kNone},
      Combo{Qt::Key_Enter, Qt::ShiftModifier, kNone}},
     false},
    {KeyPlace::kFindBar,
     WindowCommand::kFindNext,
     std::nullopt,
     {Combo{Qt::Key_Return, kNone, kNone}, Combo{Qt::Key_Enter, kNone, kNone}},
     false},

    // In the three edit boxes and on the query button: Ctrl+Enter queries; Enter itself never
    // does, and says so.
    {KeyPlace::kQueryForm,
     WindowCommand::kQuery,
     std::nullopt,
     {Combo{Qt::Key_Return, Qt::ControlModifier, Qt::AltModifier | Qt::MetaModifier},
      Combo{Qt::Key_Enter, Qt::ControlModifier, Qt::AltModifier | Qt::MetaModifier}},
     true},
    {KeyPlace::kQueryForm,
     WindowCommand::kSayHowToQuery,
     std::nullopt,
     {Combo{Qt::Key_Return, kNone, kNone}, Combo{Qt::Key_Enter, kNone, kNone}},
     false},

    // The score sheet's.
    {KeyPlace::kWindow, WindowCommand::kSave, QKeySequence::Save, {}, true},
    {KeyPlace::kWindow, WindowCommand::kPrint, QKeySequence::Print, {}, true},
    {KeyPlace::kWindow,
     WindowCommand::kFind,
     QKeySequence::Find,
     {Combo{Qt::Key_F, Qt::ControlModifier, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kFindPrevious,
     QKeySequence::FindPrevious,
     {Combo{Qt::Key_F3, Qt::ShiftModifier, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kFindNext,
     QKeySequence::FindNext,
     {Combo{Qt::Key_F3, kNone, Qt::ShiftModifier}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kZoomIn,
     QKeySequence::ZoomIn,
     {Combo{Qt::Key_Plus, Qt::ControlModifier, kNone},
      Combo{Qt::Key_Equal, Qt::ControlModifier, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kZoomOut,
     QKeySequence::ZoomOut,
     {Combo{Qt::Key_Minus, Qt::ControlModifier, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kZoomReset,
     std::nullopt,
     {Combo{Qt::Key_0, Qt::ControlModifier, kNone}},
     false},

    // The window's.
    {KeyPlace::kWindow,
     WindowCommand::kPreviousControl,
     std::nullopt,
     {Combo{Qt::Key_Tab, Qt::ShiftModifier, kNone}, Combo{Qt::Key_Backtab, kNone, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kNextControl,
     std::nullopt,
     {Combo{Qt::Key_Tab, kNone, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kClose,
     std::nullopt,
     {Combo{Qt::Key_Escape, kNone, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kNothing,
     std::nullopt,
     {Combo{Qt::Key_F1, kNone, kNone}},
     false},
    {KeyPlace::kWindow,
     WindowCommand::kReloadCaptcha,
     std::nullopt,
     {Combo{Qt::Key_F5, kNone, kNone}},
     true},
};

bool Matches(const KeyRow& row, const QKeyEvent& event) {
    if (row.standard && event.matches(*row.standard)) return true;
    for (const std::optional<Combo>& combo : row.also) {
        if (!combo || event.key() != combo->key) continue;
        const Qt::KeyboardModifiers held = event.modifiers();
        if ((held & combo->needs) == combo->needs && !(held & combo->refuses)) return true;
    }
    return false;
}

bool IsControlCharacter(QChar c) {
    return c.unicode() < 32 || c.unicode() == 0x7F;
}

bool IsAllowedTypedCharacter(QChar c) {
    return IsControlCharacter(c) || (c >= u'0' && c <= u'9') || c == u'-';
}

// Exactly the modifiers with which a Qt edit box types nothing of the key's text but acts on it
// (a clipboard key, undo): Ctrl, or Ctrl+Shift. Ctrl+Alt is AltGr on Windows and types; so does
// any key with Meta, the keypad's or X11's group switch held besides.
bool IsShortcut(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    return held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace

bool TypesCharacter(const QKeyEvent& event) {
    // Delete is an editing key whatever text a platform gives it.
    if (event.key() == Qt::Key_Delete) return false;
    const QString typed = event.text();
    const bool printable =
        std::any_of(typed.begin(), typed.end(), [](QChar c) { return !IsControlCharacter(c); });
    if (!printable) return false;
    if (!IsShortcut(event)) return true;
    // A format character the box types even with the shortcut's modifiers.
    return std::any_of(typed.begin(), typed.end(),
                       [](QChar c) { return c.category() == QChar::Other_Format; });
}

TypedKey FilterTypedKey(const QKeyEvent& event, bool takesCheckCharacter) {
    if (!TypesCharacter(event)) return TypedKey::kPass;
    const QString typed = event.text();
    if (takesCheckCharacter && (typed == QLatin1String("X") || typed == QLatin1String("x"))) {
        return TypedKey::kCheckCharacter;
    }
    for (QChar c : typed) {
        if (!IsAllowedTypedCharacter(c)) return TypedKey::kDrop;
    }
    return TypedKey::kPass;
}

std::optional<KeyCommand> CommandForKey(const QKeyEvent& event, KeyPlace place) {
    for (const KeyRow& row : kKeyTable) {
        if (row.place == place && Matches(row, event)) {
            return KeyCommand{row.command, row.actsOnceWhenHeld};
        }
    }
    return std::nullopt;
}

QList<QKeySequence> KeysOf(WindowCommand command) {
    for (const KeyRow& row : kKeyTable) {
        if (row.command != command || row.place != KeyPlace::kWindow) continue;
        if (row.standard) return QKeySequence::keyBindings(*row.standard);
        if (row.also[0]) {
            return {QKeySequence(
                QKeyCombination(row.also[0]->needs, static_cast<Qt::Key>(row.also[0]->key)))};
        }
    }
    return {};
}

}  // namespace quorlith
