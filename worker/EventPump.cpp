/*
 * Runs the calling thread's pending Qt events when an application object exists.
 */
#include "worker/EventPump.h"

#include <QCoreApplication>

namespace quorlith {

void PumpEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace quorlith
