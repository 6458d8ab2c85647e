#pragma once

#include "ui/views/frame_gate.h"

#include <QObject>
#include <QTest>

namespace korvex::test {

/// Waits (at most 5 s) until every frame gate under `root` has run what was asked of it: what
/// the views were told is then on screen, or planned for the next paint.
inline bool framesShown(const QObject& root) {
    return QTest::qWaitFor(
        [&root] {
            for (const FrameGate* gate : root.findChildren<FrameGate*>()) {
                if (gate->isPending())
                    return false;
            }
            return true;
        },
        5000);
}

} // namespace korvex::test
