// A GoogleTest main for tests that need real windows, focus and input: the Qt application runs
// on its own private X server (Xvfb), which ends with the program.
#include "launcher/XvfbServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<XvfbServer> xvfb;
    if (GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        xvfb = std::make_unique<XvfbServer>(1280, 800);
        if (!xvfb->running()) {
            std::fputs("Xvfb did not start\n", stderr);
            return 1;
        }
        qputenv("DISPLAY", xvfb->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
