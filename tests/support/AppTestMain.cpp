// The app tests bring their own main: libcurl and the image library are set up before any
// thread starts, pictures are decoded under the program's allocation limit, and the widgets need
// an application object (Qt's offscreen platform, with a screen of the tests' own, when no display
// is named).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>

#include "image/ImageLibrary.h"
#include "support/AppTestSupport.h"
#include "web/WebAccess.h"
#include "window/HypertextAccessible.h"
#include "window/PictureBox.h"

int main(int argc, char** argv) {
    quorlith::InitWebAccess();
    quorlith::InitImageLibrary();
    QImageReader::setAllocationLimit(quorlith::kPictureAllocationLimitMb);
    testing::InitGoogleTest(&argc, argv);
    quorlith::apptest::UseTestPlatform();
    QApplication app(argc, argv);
    quorlith::InstallHypertextAccessible();
    return RUN_ALL_TESTS();
}
