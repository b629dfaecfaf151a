// The web tests bring their own main: WebAccess waits in a nested Qt event loop, which needs an
// application object, and libcurl is set up once before any thread starts.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "web/WebAccess.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    quorlith::InitWebAccess();
    return RUN_ALL_TESTS();
}
