// The one key table: each key press gives the command of its row, in the window, in the find
// bar's text box or in the query form, and keys of no row give nothing. The edit boxes'
// typed-character filter beside it, key by key.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <optional>
#include <ostream>
#include <string>

#include "window/KeyTable.h"

namespace quorlith {
namespace {

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    KeyPlace place;
    std::optional<WindowCommand> command;

    friend void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }
};

class WindowKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeys, GiveTheirRowsCommand) {
    const KeyCase& row = GetParam();
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers);
    const std::optional<KeyCommand> found = CommandForKey(event, row.place);
    ASSERT_EQ(found.has_value(), row.command.has_value());
    if (found) {
        EXPECT_EQ(found->command, *row.command);
    }
}

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kNone = Qt::NoModifier;
constexpr auto kWindow = KeyPlace::kWindow;
constexpr auto kBar = KeyPlace::kFindBar;
constexpr auto kForm = KeyPlace::kQueryForm;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kMeta = Qt::MetaModifier;
constexpr auto kKeypad = Qt::KeypadModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeys,
    testing::Values(
        KeyCase{"CtrlS", Qt::Key_S, kCtrl, kWindow, WindowCommand::kSave},
        KeyCase{"CtrlP", Qt::Key_P, kCtrl, kWindow, WindowCommand::kPrint},
        KeyCase{"CtrlF", Qt::Key_F, kCtrl, kWindow, WindowCommand::kFind},
        KeyCase{"F3", Qt::Key_F3, kNone, kWindow, WindowCommand::kFindNext},
        KeyCase{"ShiftF3", Qt::Key_F3, kShift, kWindow, WindowCommand::kFindPrevious},
        KeyCase{"CtrlPlus", Qt::Key_Plus, kCtrl, kWindow, WindowCommand::kZoomIn},
        // + is a shifted key on most layouts
        KeyCase{"CtrlShiftPlus", Qt::Key_Plus, kCtrl | kShift, kWindow, WindowCommand::kZoomIn},
        KeyCase{"CtrlEqual", Qt::Key_Equal, kCtrl, kWindow, WindowCommand::kZoomIn},
        KeyCase{"CtrlMinus", Qt::Key_Minus, kCtrl, kWindow, WindowCommand::kZoomOut},
        KeyCase{"Ctrl0", Qt::Key_0, kCtrl, kWindow, WindowCommand::kZoomReset},
        KeyCase{"F5", Qt::Key_F5, kNone, kWindow, WindowCommand::kReloadCaptcha},
        KeyCase{"Tab", Qt::Key_Tab, kNone, kWindow, WindowCommand::kNextControl},
        KeyCase{"ShiftTab", Qt::Key_Tab, kShift, kWindow, WindowCommand::kPreviousControl},
        KeyCase{"Backtab", Qt::Key_Backtab, kShift, kWindow, WindowCommand::kPreviousControl},
        KeyCase{"Esc", Qt::Key_Escape, kNone, kWindow, WindowCommand::kClose},
        KeyCase{"F1", Qt::Key_F1, kNone, kWindow, WindowCommand::kNothing},
        // Enter never submits: the window has no row for it.
        KeyCase{"Enter", Qt::Key_Return, kNone, kWindow, std::nullopt},
        KeyCase{"Digit", Qt::Key_1, kNone, kWindow, std::nullopt},
        KeyCase{"PlainS", Qt::Key_S, kNone, kWindow, std::nullopt},
        KeyCase{"Plus", Qt::Key_Plus, kNone, kWindow, std::nullopt},
        // in the find bar's box
        KeyCase{"BarEsc", Qt::Key_Escape, kNone, kBar, WindowCommand::kCloseFindBar},
        KeyCase{"BarEnter", Qt::Key_Return, kNone, kBar, WindowCommand::kFindNext},
        KeyCase{"BarKeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, kBar,
                WindowCommand::kFindNext},
        KeyCase{"BarShiftEnter", Qt::Key_Return, kShift, kBar, WindowCommand::kFindPrevious},
        KeyCase{"BarLetter", Qt::Key_A, kNone, kBar, std::nullopt},
        // in an edit box or on the query button: Ctrl+Enter queries, Enter says what does
        KeyCase{"FormCtrlEnter", Qt::Key_Return, kCtrl, kForm, WindowCommand::kQuery},
        KeyCase{"FormCtrlKeypadEnter", Qt::Key_Enter, kCtrl | kKeypad, kForm,
                WindowCommand::kQuery},
        KeyCase{"FormCtrlShiftEnter", Qt::Key_Return, kCtrl | kShift, kForm, WindowCommand::kQuery},
        KeyCase{"FormEnter", Qt::Key_Return, kNone, kForm, WindowCommand::kSayHowToQuery},
        KeyCase{"FormKeypadEnter", Qt::Key_Enter, kKeypad, kForm, WindowCommand::kSayHowToQuery},
        KeyCase{"FormShiftEnter", Qt::Key_Return, kShift, kForm, WindowCommand::kSayHowToQuery},
        // AltGr on Windows is Ctrl+Alt: no shortcut
        KeyCase{"FormCtrlAltEnter", Qt::Key_Return, kCtrl | kAlt, kForm,
                WindowCommand::kSayHowToQuery},
        KeyCase{"FormMetaCtrlEnter", Qt::Key_Return, kCtrl | kMeta, kForm,
                WindowCommand::kSayHowToQuery},
        KeyCase{"FormDigit", Qt::Key_1, kNone, kForm, std::nullopt},
        KeyCase{"FormEscIsTheWindows", Qt::Key_Escape, kNone, kForm, std::nullopt},
        // elsewhere Ctrl+Enter is no key of the window
        KeyCase{"WindowCtrlEnter", Qt::Key_Return, kCtrl, kWindow, std::nullopt},
        KeyCase{"BarCtrlEnter", Qt::Key_Return, kCtrl, kBar, WindowCommand::kFindNext}),
    [](const auto& test) { return std::string(test.param.name); });

// A key held down repeats: saving, printing, a new captcha and a query act once.
TEST(WindowKeysHeld, ActOnceForSaveTheCaptchaAndTheQuery) {
    const auto once = [](int key, Qt::KeyboardModifiers modifiers, KeyPlace place = kWindow) {
        return CommandForKey(QKeyEvent(QEvent::KeyPress, key, modifiers), place)->actsOnceWhenHeld;
    };
    EXPECT_TRUE(once(Qt::Key_S, kCtrl));
    EXPECT_TRUE(once(Qt::Key_P, kCtrl));
    EXPECT_TRUE(once(Qt::Key_F5, kNone));
    EXPECT_TRUE(once(Qt::Key_Return, kCtrl, kForm));
    EXPECT_TRUE(once(Qt::Key_Enter, kCtrl | kKeypad, kForm));
    EXPECT_FALSE(once(Qt::Key_Plus, kCtrl));
    EXPECT_FALSE(once(Qt::Key_F3, kNone));
}

// The entries of the menu show the keys the table has for them.
TEST(WindowKeysShown, AreTheTablesKeys) {
    EXPECT_TRUE(KeysOf(WindowCommand::kSave).contains(QKeySequence(QKeySequence::Save)));
    EXPECT_EQ(KeysOf(WindowCommand::kZoomReset),
              QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+0"))});
}

// --- the edit boxes' typed-character filter ---------------------------------------------------

// A key press with the text the window system gives it. types: TypesCharacter.
struct FilterRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char16_t* text;
    bool identityBox;
    TypedKey verdict;
    bool types;

    friend void PrintTo(const FilterRow& row, std::ostream* os) { *os << row.name; }
};

class TypedKeyFilter : public testing::TestWithParam<FilterRow> {};

TEST_P(TypedKeyFilter, SortsEditingKeysAndShortcutsFromTypedCharacters) {
    const FilterRow& row = GetParam();
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, QString::fromUtf16(row.text));
    EXPECT_EQ(FilterTypedKey(event, row.identityBox), row.verdict);
    EXPECT_EQ(TypesCharacter(event), row.types);
}

constexpr auto kPass = TypedKey::kPass;
constexpr auto kDrop = TypedKey::kDrop;
constexpr auto kCheck = TypedKey::kCheckCharacter;
constexpr auto kGroup = Qt::GroupSwitchModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedKeyFilter,
    testing::Values(
        FilterRow{"Digit", Qt::Key_7, kNone, u"7", false, kPass, true},
        FilterRow{"Minus", Qt::Key_Minus, kNone, u"-", false, kPass, true},
        FilterRow{"Letter", Qt::Key_A, kNone, u"a", false, kDrop, true},
        FilterRow{"Space", Qt::Key_Space, kNone, u" ", true, kDrop, true},
        FilterRow{"DelCharacter", Qt::Key_Delete, kNone, u"\x7f", false, kPass, false},
        FilterRow{"DelCharacterOnAnotherKey", Qt::Key_unknown, kNone, u"\x7f", false, kPass, false},
        FilterRow{"ShiftDelete", Qt::Key_Delete, kShift, u"\x7f", false, kPass, false},
        FilterRow{"DeleteWithOddText", Qt::Key_Delete, kNone, u"?", false, kPass, false},
        FilterRow{"ControlCharacter", Qt::Key_unknown, kNone, u"\x01", false, kPass, false},
        FilterRow{"NoText", Qt::Key_Home, kNone, u"", false, kPass, false},
        FilterRow{"CapitalXInIdentityBox", Qt::Key_X, kShift, u"X", true, kCheck, true},
        FilterRow{"SmallXInIdentityBox", Qt::Key_X, kNone, u"x", true, kCheck, true},
        FilterRow{"XElsewhere", Qt::Key_X, kShift, u"X", false, kDrop, true},
        FilterRow{"TwoXsAtOnce", Qt::Key_unknown, kNone, u"XX", true, kDrop, true},
        FilterRow{"FullWidthX", Qt::Key_unknown, kNone, u"Ｘ", true, kDrop, true},
        FilterRow{"C1ControlIsNoEditingKey", Qt::Key_unknown, kNone, u"\x85", false, kDrop, true},
        // The shortcuts, Ctrl and Ctrl+Shift alone: the box acts on them and types nothing,
        // whether the platform gives them a control character (X11, Windows) or the letter.
        FilterRow{"CtrlVWithItsControlCharacter", Qt::Key_V, kCtrl, u"\x16", false, kPass, false},
        FilterRow{"ShortcutWithALetter", Qt::Key_V, kCtrl, u"v", false, kPass, false},
        FilterRow{"CtrlA", Qt::Key_A, kCtrl, u"\x01", true, kPass, false},
        FilterRow{"CtrlShiftZ", Qt::Key_Z, kCtrl | kShift, u"\x1a", false, kPass, false},
        FilterRow{"CtrlShiftZWithTheLetter", Qt::Key_Z, kCtrl | kShift, u"Z", false, kPass, false},
        FilterRow{"CtrlXInIdentityBoxCuts", Qt::Key_X, kCtrl, u"x", true, kPass, false},
        // ...but a format character is typed even with them (Ctrl+Shift+2, Persian layout)
        FilterRow{"CtrlShiftFormatCharacter", Qt::Key_2, kCtrl | kShift, u"\u200c", false, kDrop,
                  true},
        // ...and with the keypad's modifier besides, the box types the key's text
        FilterRow{"CtrlKeypadPoint", Qt::Key_Period, kCtrl | kKeypad, u".", false, kDrop, true},
        // Ctrl+Alt, which is AltGr on Windows: '@', '€', '{' on European layouts
        FilterRow{"CtrlAltAt", Qt::Key_Q, kCtrl | kAlt, u"@", false, kDrop, true},
        FilterRow{"CtrlAltEuro", Qt::Key_E, kCtrl | kAlt, u"€", true, kDrop, true},
        FilterRow{"CtrlAltBrace", Qt::Key_7, kCtrl | kAlt, u"{", false, kDrop, true},
        FilterRow{"CtrlAltShiftLetter", Qt::Key_A, kCtrl | kAlt | kShift, u"A", false, kDrop, true},
        FilterRow{"CtrlAltDigit", Qt::Key_5, kCtrl | kAlt, u"5", false, kPass, true},
        FilterRow{"CtrlAltXInIdentityBox", Qt::Key_X, kCtrl | kAlt, u"x", true, kCheck, true},
        // X11 gives Ctrl+Alt+letter a control character: nothing is typed
        FilterRow{"CtrlAltWithAControlCharacter", Qt::Key_Q, kCtrl | kAlt, u"\x11", false, kPass,
                  false},
        // AltGr on X11: the group switch, or no modifier at all
        FilterRow{"GroupSwitchAt", Qt::Key_At, kGroup, u"@", false, kDrop, true},
        FilterRow{"GroupSwitchEuroInIdentityBox", Qt::Key_unknown, kGroup, u"€", true, kDrop, true},
        FilterRow{"AltGrWithoutModifier", Qt::Key_BraceLeft, kNone, u"{", false, kDrop, true},
        FilterRow{"CtrlGroupSwitchAt", Qt::Key_At, kCtrl | kGroup, u"@", false, kDrop, true},
        // Meta
        FilterRow{"MetaLetter", Qt::Key_A, kMeta, u"a", false, kDrop, true},
        FilterRow{"MetaV", Qt::Key_V, kMeta, u"v", false, kDrop, true},
        FilterRow{"CtrlMetaLetter", Qt::Key_A, kCtrl | kMeta, u"a", true, kDrop, true},
        FilterRow{"MetaDigit", Qt::Key_1, kMeta, u"1", false, kPass, true},
        // Digits as other layouts and the keypad give them
        FilterRow{"ShiftedDigit", Qt::Key_1, kShift, u"1", false, kPass, true},
        FilterRow{"AltDigit", Qt::Key_3, kAlt, u"3", true, kPass, true},
        FilterRow{"AltLetter", Qt::Key_A, kAlt, u"a", false, kDrop, true},
        FilterRow{"KeypadDigit", Qt::Key_7, kKeypad, u"7", false, kPass, true},
        FilterRow{"KeypadMinus", Qt::Key_Minus, kKeypad, u"-", true, kPass, true},
        FilterRow{"KeypadPlus", Qt::Key_Plus, kKeypad, u"+", false, kDrop, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith
