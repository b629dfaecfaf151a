#include "window/KeyTable.h"

#include <QKeyEvent>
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

bool IsAllowedTypedCharacter(QChar c) {
    return c.unicode() < 32 || c.unicode() == 0x7F || (c >= u'0' && c <= u'9') || c == u'-';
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
