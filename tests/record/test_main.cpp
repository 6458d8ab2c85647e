#include <QCoreApplication>

#include <gtest/gtest.h>

// The files' retry and the ports run on timers and notifiers of a Qt event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
