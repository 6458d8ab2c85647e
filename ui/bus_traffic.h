#pragma once

#include "bus/bus_event.h"
#include "bus/bus_state.h"
#include "bus/direction.h"
#include "bus/report_explainer.h"
#include "ui/monitor/bus_monitor_store.h"

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <string>
#include <vector>

namespace korvex {

/// The bus traffic of the main window: every report the decoder reads and every frame the
/// link writes, each the one BusEvent its maker handed over, explained and taken into the bus
/// state, kept in the monitor store, and announced to the bus monitor, the results panel and
/// the files.
/// A condition of the state ends when its device has been quiet for kConditionTimeout: a timer
/// ends it then and announces it.
class BusTraffic : public QObject {
    Q_OBJECT

public:
    explicit BusTraffic(QObject* parent = nullptr);

    /// A report the decoder took, with its port, arrival, bytes and fixed row: takes it into
    /// the bus state, fills in its explanation and (when it counted money) its totals, keeps
    /// it in the monitor store and announces it. Throws nothing: without memory for the
    /// explanation or the totals it goes on without them, and a row the store cannot take is
    /// not kept (it is still announced).
    void received(BusEvent& report) noexcept;
    /// A frame the link wrote, with its port, arrival and bytes: fills in its explanation (the
    /// cashless device's), keeps and announces it, as received().
    void sent(BusEvent& frame) noexcept;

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
