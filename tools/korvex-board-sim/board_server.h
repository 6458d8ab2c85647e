#pragma once

#include "bus/repeat_limiter.h"
#include "serial/sim/board_driver.h"
#include "serial/sim/board_model.h"
#include "tools/korvex-board-sim/com_port_session.h"
#include "tools/korvex-board-sim/report_line.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTcpSocket;

namespace korvex {

/// The simulated interface board (BoardModel) served over RFC 2217, one client at a time.
///
/// While a client is connected the board driver (BoardDriver, the same clock as the
/// in-process simulated port's) plays the scenario in a loop from its start, at the line's
/// pace or whole in burst mode, through a ReportLine to the client, and drives the board's
/// handshake with DTR and the data from the client; every CTS change goes to the client as
/// NOTIFY-MODEMSTATE, every frame the board takes is printed on `out` as "frame XX XX ..."
/// (upper-case hex).
///
/// A second client gets a one-line message and is closed while the first keeps its session
/// (said on stderr too),
/// unless kickOld is set: then the new client replaces the old one. A client whose connection
/// has already ended (closed or reset, even if that is not yet handled) never makes a new
/// one busy. With an idle timeout, a client that has sent nothing for that long is closed.
/// While more than ReportLine::kBacklogLimit bytes wait for the client, its input is left
/// unread (in a bounded buffer), so that a client that never reads cannot make the answers
/// grow either. A frame is cut at kFrameLimit bytes, the rest dropped and said on stderr
/// once per client. Connections, closes and their reasons are told on stderr, the same line
/// more than RepeatLimiter::kLinesPerWindow times a second once a second with its count.
class BoardServer {
public:
    /// The longest frame the board takes (an MDB frame is at most 36 bytes).
    static constexpr std::size_t kFrameLimit = 1024;

    struct Options {
        BoardDriver::Pacing pace = BoardDriver::Pacing::Line;
        bool kickOld = false;
        /// Zero: no limit.
        std::chrono::seconds idleTimeout{0};
        /// Once: the scenario (a recording) is played to a client once; the client is then
        /// closed and `played` called.
        BoardModel::Repeat repeat = BoardModel::Repeat::Loop;
        std::function<void()> played;
    };

    BoardServer(Scenario scenario, Options options, std::FILE* out);
    ~BoardServer();

    /// Listens on `address`:`port` (0 picks a free port); false with `error` set on failure.
    bool listen(const QHostAddress& address, std::uint16_t port, std::string& error);
    /// Where it listens, as HOST:PORT ([HOST]:PORT for IPv6).
    std::string endpoint() const;

    /// Sends one report to the connected client (after the report going out, if any);
    /// dropped when none is connected, or when BoardDriver::kQueueLimit characters wait.
    void sendReport(std::string_view report);

private:
    void onNewConnection();
    void accept(QTcpSocket* socket);
    /// True when the client's connection has ended, as the kernel knows it now.
    bool clientGone() const;
    void endSession(const char* reason);
    void takeInput();
    /// Data from the client, handed to the board up to the frame's limit.
    void takeData(std::string_view bytes);
    void onDtr(bool high);
    /// The scenario played once has gone out: closes the client once it has been sent.
    void playedOut();
    /// A line for stderr, limited as RepeatLimiter says.
    void say(const std::string& line);
    /// Writes the count lines due and sets the timer for the next.
    void sayCounts();
    void scheduleCounts();

    BoardModel m_board;
    Options m_options;
    std::FILE* m_out;
    QTcpServer m_server;
    QTcpSocket* m_client = nullptr;
    std::unique_ptr<ComPortSession> m_session;
    std::unique_ptr<ReportLine> m_line;
    BoardDriver m_driver;
    QTimer m_idleTimer;
    /// Counts the clients taken, so that a queued close finds its own session.
    std::uint64_t m_sessions = 0;
    /// Bytes the board has taken into the frame in progress.
    std::size_t m_frameBytes = 0;
    bool m_toldFrameCut = false;
    /// The client is being closed because the recording has been played.
    bool m_played = false;
    /// Connection lines: a client that comes and goes in a loop gets one line a second.
    RepeatLimiter m_repeats;
    QTimer m_countTimer;
};

} // namespace korvex
