// KeyTable: every key of the window, one row each, in one table: Qt's standard keys where Qt has
// one (Save, Print, Find, FindNext, FindPrevious, ZoomIn, ZoomOut), and the window's own keys
// beside them. The window looks a key press up here before the focused control sees it, from
// whichever control has the focus; in the find bar's text box the bar's own rows come first, and
// in the three edit boxes and on the query button the query form's rows.
#pragma once

#include <QKeySequence>
#include <QList>
#include <optional>

class QKeyEvent;

namespace quorlith {

enum class WindowCommand {
    kSave,             // saves the score sheet shown
    kPrint,            // prints it
    kFind,             // opens the find bar
    kFindNext,         // the next match (opens the bar when it is closed)
    kFindPrevious,     // the match before
    kZoomIn,           // the sheet one zoom step larger
    kZoomOut,          // one step smaller
    kZoomReset,        // 100 %
    kReloadCaptcha,    // a new captcha, typed next
    kNextControl,      // Tab
    kPreviousControl,  // Shift+Tab
    kClose,            // closes the window
    kNothing,          // F1: taken, and does nothing
    kCloseFindBar,     // in the find bar: closes it
    kQuery,            // in the query form: runs the query, as a click on 查询 does
    kSayHowToQuery,    // in the query form: Enter, which never queries, says what does
};

enum class KeyPlace {
    kWindow,     // anywhere in the window
    kFindBar,    // in the find bar's text box, before the window's rows
    kQueryForm,  // in an edit box or on the query button, before the window's rows
};

// The command a key press gives in place, if any. held: the command acts once for a key held
// down (its repeats are taken and do nothing).
struct KeyCommand {
    WindowCommand command;
    bool actsOnceWhenHeld;
};
std::optional<KeyCommand> CommandForKey(const QKeyEvent& event, KeyPlace place);

// --- the edit boxes' typed-character filter ----------------------------------------------

// What an edit box's typed-character filter does with a key press.
enum class TypedKey {
    kPass,            // an editing key, a shortcut or a taken character: the box handles it
    kDrop,            // a typed character the box refuses
    kCheckCharacter,  // "X" or "x" in the identity box: "X" goes in
};

// Editing keys are not typed characters: Delete and every key whose text is empty or control
// characters only (below 32, or U+007F, which Delete carries on X11) pass. So do the shortcuts,
// Ctrl or Ctrl+Shift and no other modifier (Ctrl+C/V/X/A/Z, Ctrl+Shift+Z), which the box acts on
// and never types; only a format character given with them (U+200C from Ctrl+Shift+2 on a
// Persian layout), which the box would type, is dropped. Any other typed character, whatever
// modifiers are held (Ctrl+Alt, which is AltGr on Windows; AltGr on X11; Meta), passes when it
// is "0" to "9" or "-"; with takesCheckCharacter, "X" and "x" give kCheckCharacter; every other
// one is dropped.
TypedKey FilterTypedKey(const QKeyEvent& event, bool takesCheckCharacter);

// Whether the key types a character (of code 32 or above, Space included) where a box would take
// one: it carries such text, and is neither Delete nor a shortcut (see FilterTypedKey).
bool TypesCharacter(const QKeyEvent& event);

// The keys shown beside an entry of a menu for the command: its standard key, else its first.
QList<QKeySequence> KeysOf(WindowCommand command);

}  // namespace quorlith
