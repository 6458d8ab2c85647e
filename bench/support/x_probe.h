#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex::bench {

/// Watches one top-level window of another program on an X display: counts its repaints
/// (X DAMAGE rectangles, grouped by the server time of the drawing) and times how long it
/// takes to answer a _NET_WM_PING, which its GUI thread answers from its event loop.
class XProbe {
public:
    using Clock = std::chrono::steady_clock;

    /// Connects to `display` (":N"); check connected().
    explicit XProbe(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool connected() const { return m_connection != nullptr; }

    /// Waits up to `limit` for a mapped top-level window of process `pid` titled `title`,
    /// then watches it. Returns whether one was found.
    bool watch(int pid, const std::string& title, std::chrono::milliseconds limit);

    /// Sends one ping unless one is still unanswered.
    void ping();
    /// Handles the events that have come, waiting at most `wait` for the first.
    void pump(std::chrono::milliseconds wait);

    /// Repaints seen so far: groups of damage rectangles with distinct server times.
    std::uint64_t repaints() const { return m_repaints; }
    std::uint64_t damageRectangles() const { return m_rectangles; }
    /// Longest ping round trip so far, counting a ping still unanswered up to now.
    double longestUnansweredMs() const;
    /// Longest time between two repaints since resetLongest(), up to now.
    double longestRepaintGapMs() const;
    void resetLongest();
    std::uint64_t pingsAnswered() const { return m_pingsAnswered; }

private:
    xcb_atom_t atom(const char* name);
    void handle(xcb_generic_event_t* event);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    std::uint8_t m_damageEvent = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    std::uint32_t m_pingSerial = 0;
    bool m_pingOutstanding = false;
    Clock::time_point m_pingSent;
    double m_longestPingMs = 0.0;
    std::uint64_t m_pingsAnswered = 0;
    std::uint64_t m_repaints = 0;
    std::uint64_t m_rectangles = 0;
    std::uint32_t m_lastDamageTime = 0;
    Clock::time_point m_lastRepaint;
    double m_longestGapMs = 0.0;
};

} // namespace korvex::bench
