// The image tests bring their own main: the image library and libcurl are set up before any
// thread starts, and WebAccess needs an application object for its event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "image/ImageLibrary.h"
#include "web/WebAccess.h"

int main(int argc, char** argv) {
    quorlith::InitImageLibrary();
    quorlith::InitWebAccess();
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
