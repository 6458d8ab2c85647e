#pragma once

#include "bus/error_line.h"
#include "bus/event_log.h"
#include "bus/failure.h"
#include "ui/bus_traffic.h"

#include <QObject>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

namespace korvex {

/// Hands every event that `traffic` records to `file` (a writer with write(const BusEvent&)
/// that throws Failure) until a write fails: that failure becomes one error line with
/// `prefix` in `log`, and the file gets nothing more. `log` must outlive `traffic`.
template <class File>
void recordTraffic(BusTraffic& traffic, EventLog& log, std::unique_ptr<File> file,
                   std::string_view prefix) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    std::shared_ptr<File> shared = std::move(file);
    *connection = QObject::connect(&traffic, &BusTraffic::recorded, &traffic,
                                   [&log, shared, connection, prefix](const BusEvent& event) {
                                       try {
                                           shared->write(event);
                                       } catch (const Failure& failure) {
                                           QObject::disconnect(*connection);
                                           appendErrorLine(log, prefix, failure);
                                       } catch (const std::bad_alloc&) {
                                           QObject::disconnect(*connection);
                                           appendErrorLine(log, prefix, systemFailure(ENOMEM));
                                       }
                                   });
}

} // namespace korvex
