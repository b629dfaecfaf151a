/*
 * Checks that PumpEvents runs a call queued on the application object exactly once.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "worker/EventPump.h"

namespace quorlith {
namespace {

TEST(PumpEvents, DispatchesPendingEvents) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    int calls = 0;
    // Queued: the lambda waits for event dispatch instead of running inside invokeMethod.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&calls] { ++calls; }, Qt::QueuedConnection);
    EXPECT_EQ(calls, 0);
    PumpEvents();
    EXPECT_EQ(calls, 1);
    PumpEvents();  // nothing left to dispatch
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quorlith
