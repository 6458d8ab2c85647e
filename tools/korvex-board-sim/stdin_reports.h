#pragma once

#include <QSocketNotifier>

#include <functional>
#include <string>
#include <string_view>

namespace korvex {

/// Reads standard input as it arrives and hands over each line, without its line end (LF or
/// CR LF), as one report. Stops watching at end of input or on a read error.
class StdinReports {
public:
    explicit StdinReports(std::function<void(std::string_view)> onReport);

private:
    void readAvailable();

    std::function<void(std::string_view)> m_onReport;
    QSocketNotifier m_notifier;
    std::string m_pending;
};

} // namespace korvex
