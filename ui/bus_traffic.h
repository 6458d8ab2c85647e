#pragma once

#include "bus_monitor_store.h"

#include <QObject>
#include <cstdint>
#include <string_view>

namespace korvex {

/// One report received or one frame sent, as it is recorded.
struct BusEvent {
    /// Wall-clock time, milliseconds since the epoch.
    std::int64_t msecsSinceEpoch = 0;
    /// The port it went through: 1 or 2.
    int port = 1;
    Direction direction = Direction::Received;
    /// The bytes as received or sent.
    std::string_view raw;
    /// The fixed decoder's event-log message for the report; empty when none.
    std::string_view message;
};

/// The bus traffic of the main window: every report the decoder reads and every frame the
/// link writes, stamped with the time, kept in the monitor store and announced to the bus
/// monitor and the events file.
class BusTraffic : public QObject {
    Q_OBJECT

public:
    explicit BusTraffic(QObject* parent = nullptr);

    /// A report read on `port`, with the fixed decoder's message (empty when none). Throws
    /// nothing: a row the store cannot take for lack of memory is not kept (it is still
    /// announced).
    void received(int port, std::string_view raw, std::string_view message) noexcept;
    /// A frame written to `port`. Throws nothing, as received().
    void sent(int port, std::string_view bytes) noexcept;

    const BusMonitorStore& store() const { return m_store; }

signals:
    /// After the event was stored. Receivers must not throw.
    void recorded(const korvex::BusEvent& event);

private:
    void record(const BusEvent& event) noexcept;

    BusMonitorStore m_store;
};

} // namespace korvex
