#include <QCoreApplication>

#include <gtest/gtest.h>

// The backends post their events to the Qt event loop and sockets need it, so the tests run
// inside an application.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
