// Announcer: says lines to a screen reader while the focus stays where it is. A screen reader
// says nothing when a control other than the focused one changes its name or text; it does say
// a notification that comes into view, reading its name when it gets to the event, which may be
// after the next line was said. Each line is therefore said by a notice of its own (a widget of
// no size, never focused, whose name is the line, shown anew), taken in turn from a few: a line
// keeps its notice while the next few are said.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>

namespace quorlith {

class Notice : public QWidget {
    Q_OBJECT

public:
    explicit Notice(QWidget* parent);
};

class Announcer {
public:
    // The notices are children of parent.
    explicit Announcer(QWidget* parent);

    // Says text (nothing for an empty one). Only while the window is shown: a hidden window's
    // notice does not come into view.
    void announce(const QString& text);

private:
    std::array<Notice*, 4> notices_;
    std::size_t next_ = 0;
};

}  // namespace quorlith
