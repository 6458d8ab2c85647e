/*
 * Observes another program's window over a separate X connection, timing its answers to pings and
 * the gaps between its repaints. watch() has to find the window first; after that ping() sends a
 * question and pump() collects the events, which handle() turns into counts and longest times. The
 * times are taken when an event is handled, so a caller that pumps rarely measures its own delay
 * too. resetLongest() begins a new measuring period on the same window.
 */
#include "bench/support/x_probe.h"

#include <xcb/damage.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>

namespace korvex::bench {

namespace {

double msBetween(XProbe::Clock::time_point from, XProbe::Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

XProbe::XProbe(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it still has to be released.
        // m_connection is assigned only once the connection works.
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // The ping's answer is sent to the root window for its structure listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (damage && damage->present) {
        // Doubles as the sign that the extension is present: watch() and handle() leave damage out
        // while it is zero.
        m_damageEvent = damage->first_event;
        // The extension requires the version exchange before its other requests. The reply itself
        // is not used, only waited for and freed.
        free(xcb_damage_query_version_reply(m_connection,
                                            xcb_damage_query_version(m_connection, 1, 1), nullptr));
    }
}

XProbe::~XProbe() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Waits for the server's reply and creates the atom if it does not exist yet. Gives 0 when the
// request fails.
xcb_atom_t XProbe::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : 0;
    free(reply);
    return result;
}

// Searches again every 50 ms until the window turns up or `limit` has passed, since the program
// may still be starting. Only direct children of the root are examined, so a window that a window
// manager has put inside a frame is not found.
bool XProbe::watch(int pid, const std::string& title, std::chrono::milliseconds limit) {
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; i < count && !m_window; ++i) {
            const xcb_window_t window = children[i];
            xcb_get_property_reply_t* pidReply = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            // The length is in units of 4 bytes, so 256 fetches up to 1024 bytes of title.
            xcb_get_property_reply_t* nameReply = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                nullptr);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
            // A window without the property still yields a reply, with length 0, so the size is
            // checked before the value is read.
            const bool pidMatches =
                pidReply && xcb_get_property_value_length(pidReply) == 4 &&
                *static_cast<std::uint32_t*>(xcb_get_property_value(pidReply)) ==
                    static_cast<std::uint32_t>(pid);
            const bool nameMatches =
                nameReply &&
                std::string(static_cast<const char*>(xcb_get_property_value(nameReply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(nameReply))) ==
                    title;
            // A window that matches but is not yet viewable is left for the next round.
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            if (pidMatches && nameMatches && mapped)
                m_window = window;
            free(pidReply);
            free(nameReply);
            free(attributes);
        }
        free(tree);
        if (m_window)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!m_window)
        return false;
    if (m_damageEvent) {
        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
        // At this level the server reports every damaged rectangle, without the damage having to
        // be subtracted before the next event comes.
        xcb_damage_create(m_connection, damage, m_window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    xcb_flush(m_connection);
    m_lastRepaint = Clock::now();
    return true;
}

// One ping is under way at a time; calls made before its answer do nothing, so a stalled program
// shows up as one growing wait.
void XProbe::ping() {
    if (m_pingOutstanding || !m_window)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_window;
    message.type = m_protocols;
    message.data.data32[0] = m_ping;
    // The program returns the message with its data unchanged, so this number tells the current
    // answer from an older one.
    message.data.data32[1] = ++m_pingSerial;
    message.data.data32[2] = m_window;
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // Without the flush the ping could stay in the output buffer while its time is already
    // running.
    xcb_flush(m_connection);
    m_pingOutstanding = true;
    m_pingSent = Clock::now();
}

void XProbe::pump(std::chrono::milliseconds wait) {
    pollfd ready{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    // Waits at most once, then drains the queue. The drain runs even on a timeout, because xcb may
    // have queued events earlier while reading a reply, and those do not wake poll.
    poll(&ready, 1, static_cast<int>(wait.count()));
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handle(event);
        free(event);
    }
}

void XProbe::handle(xcb_generic_event_t* event) {
    // The top bit marks events sent by a client, as ping answers are; it is cleared so that they
    // compare equal to the plain type.
    const std::uint8_t type = event->response_type & 0x7F;
    if (m_damageEvent && type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
        const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        ++m_rectangles;
        // Rectangles with the same server timestamp count as one repaint: three at 500 and one at
        // 516 make 4 rectangles and 2 repaints.
        if (m_repaints == 0 || damage->timestamp != m_lastDamageTime) {
            const Clock::time_point now = Clock::now();
            m_longestGapMs = std::max(m_longestGapMs, msBetween(m_lastRepaint, now));
            m_lastRepaint = now;
            m_lastDamageTime = damage->timestamp;
            ++m_repaints;
        }
        return;
    }
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == m_protocols && message->data.data32[0] == m_ping &&
            message->data.data32[1] == m_pingSerial && m_pingOutstanding) {
            m_pingOutstanding = false;
            ++m_pingsAnswered;
            m_longestPingMs = std::max(m_longestPingMs, msBetween(m_pingSent, Clock::now()));
        }
    }
}

double XProbe::longestUnansweredMs() const {
    // Counts a ping still waiting, so a hang is visible before it ends: with a longest answer of
    // 12 ms and 300 ms waited so far, the result is 300.
    const double outstanding = m_pingOutstanding ? msBetween(m_pingSent, Clock::now()) : 0.0;
    return std::max(m_longestPingMs, outstanding);
}

double XProbe::longestRepaintGapMs() const {
    // The time since the last repaint counts as well, so a window that has stopped painting gives
    // a growing gap.
    return std::max(m_longestGapMs, msBetween(m_lastRepaint, Clock::now()));
}

void XProbe::resetLongest() {
    m_longestPingMs = 0.0;
    m_longestGapMs = 0.0;
    // Keeps idle time before the reset out of the next gap. An outstanding ping keeps its sending
    // time and still counts in full.
    m_lastRepaint = Clock::now();
}

} // namespace korvex::bench
