// MessagesOnce: Qt's messages reach standard error once each. Some repeat without end: a font
// Qt cannot shape a script with is reported each time text in that script is laid out, and a page
// can lay out thousands of such runs (megabytes of the same lines).
#pragma once

#include <QtGlobal>

namespace quorlith {

// From now on, a message whose type and text have been passed on before is dropped; every other
// one goes to the handler installed before (Qt's own: standard error). Fatal messages always go.
// At most kRememberedMessages distinct messages are remembered; past that, new ones go on as
// they come. Returns the handler it replaced.
QtMessageHandler InstallMessagesOnce();

inline constexpr int kRememberedMessages = 1 << 16;

}  // namespace quorlith
