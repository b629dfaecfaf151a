// PumpEvents: lets the calling thread's pending Qt events run while a routine waits.
#pragma once

namespace quorlith {

// Dispatches the calling thread's pending Qt events; does nothing without an application object.
void PumpEvents();

}  // namespace quorlith
