// What assistive technology reads of the result box: the page's text in reading order, table
// rows as lines with their cells separated by tabs, without the rows that the band hides (they
// are never shown), and the box's rectangle as the part of it that shows the page. (Qt's own
// interface for a text box reads QTextDocument's plain text, frame markers and all, and gives
// the whole box, which reaches above the window.)
#pragma once

namespace quorlith {

// Lets QAccessible build the result box's interface; once is enough, more calls do nothing.
void InstallHypertextAccessible();

}  // namespace quorlith
