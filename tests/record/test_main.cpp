#include "tools/korvex-record/epoll_event_dispatcher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

// The files' retry and the ports run on timers and notifiers of the recorder's own event loop.
int main(int argc, char** argv) {
    std::unique_ptr<korvex::record::EpollEventDispatcher> dispatcher =
        korvex::record::EpollEventDispatcher::create();
    if (!dispatcher) {
        std::perror("the recorder's event loop");
        return 1;
    }
    QCoreApplication::setEventDispatcher(dispatcher.release());
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
