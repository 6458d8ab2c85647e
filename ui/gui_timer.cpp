#include "ui/gui_timer.h"

#include <utility>

namespace korvex {

GuiTimer::GuiTimer() {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Taken first: the handler may start the timer again.
        Handler expired = std::exchange(m_expired, {});
        if (expired)
            expired();
    });
}

void GuiTimer::start(std::chrono::milliseconds delay, Handler expired) {
    m_expired = std::move(expired);
    m_timer.start(delay);
}

void GuiTimer::stop() noexcept {
    m_timer.stop();
    m_expired = {};
}

} // namespace korvex
