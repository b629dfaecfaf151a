// The one key table: each key press gives the command of its row, in the window or in the find
// bar's text box, and keys of no row give nothing.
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
        KeyCase{"BarLetter", Qt::Key_A, kNone, kBar, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// A key held down repeats: saving, printing and a new captcha act once.
TEST(WindowKeysHeld, ActOnceForSaveAndTheCaptcha) {
    const auto once = [](int key, Qt::KeyboardModifiers modifiers) {
        return CommandForKey(QKeyEvent(QEvent::KeyPress, key, modifiers), KeyPlace::kWindow)
            ->actsOnceWhenHeld;
    };
    EXPECT_TRUE(once(Qt::Key_S, kCtrl));
    EXPECT_TRUE(once(Qt::Key_P, kCtrl));
    EXPECT_TRUE(once(Qt::Key_F5, kNone));
    EXPECT_FALSE(once(Qt::Key_Plus, kCtrl));
    EXPECT_FALSE(once(Qt::Key_F3, kNone));
}

// The entries of the menu show the keys the table has for them.
TEST(WindowKeysShown, AreTheTablesKeys) {
    EXPECT_TRUE(KeysOf(WindowCommand::kSave).contains(QKeySequence(QKeySequence::Save)));
    EXPECT_EQ(KeysOf(WindowCommand::kZoomReset),
              QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+0"))});
}

}  // namespace
}  // namespace quorlith
