#pragma once

#include "bus/arrival.h"
#include "bus/bus_event.h"
#include "bus/bus_state.h"
#include "bus/direction.h"
#include "bus/report_explainer.h"
#include "ui/monitor/bus_monitor_store.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// The bus traffic of the main window: every report the decoder reads and every frame the
/// link writes, stamped with the time, explained and taken into the bus state, kept in the
/// monitor store, and announced to the bus monitor, the results panel and the events file.
/// A condition of the state ends when its device has been quiet for kConditionTimeout: a timer
/// ends it then and announces it.
class BusTraffic : public QObject {
    Q_OBJECT

public:
    explicit BusTraffic(QObject* parent = nullptr);

    /// A report read on `port`, with the fixed decoder's message (empty when none), stamped
    /// with its arrival (now unless given). Throws nothing: a row the store cannot take for
    /// lack of memory is not kept (it is still announced).
    void received(int port, std::string_view raw, std::string_view message,
                  const Arrival& arrival = arrivalNow()) noexcept;
    /// A frame written to `port`. Throws nothing, as received().
    void sent(int port, std::string_view bytes) noexcept;

    /// What each port stands for, port 1 first ("Comm 1", "Comm 2" until set), for the
    /// exports that name them.
    void setPortNames(std::vector<std::string> names) { m_portNames = std::move(names); }
    const std::vector<std::string>& portNames() const { return m_portNames; }

    const BusMonitorStore& store() const { return m_store; }
    const BusState& state() const { return m_state; }

    /// The explanation of store row `row` as it was given: its report explained with the value
    /// tables in effect then; for a frame sent, the frame explained.
    std::string explanation(std::size_t row) const;

    /// Value tables kept for the rows; a change after this many replaces the last ones.
    static constexpr std::size_t kMaxTableVersions = 65535;

signals:
    /// After the event was stored and taken into the state. Receivers must not throw.
    void recorded(const korvex::BusEvent& event);
    /// After a device's conditions ended because it had been quiet for kConditionTimeout.
    void conditionsEnded();

private:
    void store(const BusEvent& event) noexcept;
    /// Sets the timer for the next condition that ends if its device stays quiet.
    void awaitQuietEnd();
    void endQuietConditions();

    BusState m_state;
    /// The value tables the rows were explained with, oldest first; the last is in effect.
    std::vector<ValueTables> m_tables;
    BusMonitorStore m_store;
    std::vector<std::string> m_portNames{"Comm 1", "Comm 2"};
    QTimer* m_quietTimer = nullptr;
};

} // namespace korvex
