#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace korvex {

class BusMonitorModel;
class BusMonitorView;
class BusTraffic;
class FrameGate;

/// `frmBusMonitor`, the bus monitor: a table of every report received and frame sent (time,
/// port, direction, raw text, device, explanation, fixed message) with a filter by device and
/// by text, a "follow newest" toggle (on at first, off once the operator scrolls up), copy of
/// the selected rows, CSV and pcapng export; beside it the bus state. Modeless, sizable,
/// without an owner. Its first size shows every column and the bus state whole where the screen
/// has room, and never exceeds the screen's available area. Escape and Ctrl+W close it. The
/// filters are kept for the next monitor while the program runs; nothing is kept between runs.
class BusMonitorWindow : public QWidget {
    Q_OBJECT

public:
    explicit BusMonitorWindow(const BusTraffic& traffic, QWidget* parent = nullptr);
    ~BusMonitorWindow() override;

    BusMonitorModel& model() { return *m_model; }
    BusMonitorView& view() { return *m_view; }

    /// The selected rows as text: one line each, the cells as shown (made inert for a
    /// spreadsheet, ui/monitor/csv_text.h), separated by tabs.
    QString selectedRowsText() const;
    /// Copies selectedRowsText() to the clipboard.
    void copySelectedRows();

    /// Writes all rows (`shownOnly` false) or the rows the filter shows to `path` as CSV
    /// (RFC 4180: a header record, CRLF, UTF-8; time as "yyyy-MM-ddTHH:mm:ss.zzz"). Returns
    /// the reason when it fails, empty when it worked.
    QString exportCsv(const QString& path, bool shownOnly);
    /// Writes the same rows to `path` as pcapng of link type 300 (bus/mdb_pcapng.h): one
    /// section, an interface for each port the traffic names, a packet per row. Returns the
    /// reason when it fails, empty when it worked.
    QString exportPcapng(const QString& path, bool shownOnly);

private:
    void applyFilter();
    /// Shows the bus state as it is now, where its text changed.
    void showState();
    void chooseAndExport(bool shownOnly);
    void chooseAndExportPcapng(bool shownOnly);
    void fitFirstSize(QSplitter& splitter);

    const BusTraffic& m_traffic;
    BusMonitorModel* m_model = nullptr;
    BusMonitorView* m_view = nullptr;
    QComboBox* m_deviceFilter = nullptr;
    QLineEdit* m_textFilter = nullptr;
    QCheckBox* m_followNewest = nullptr;
    QPlainTextEdit* m_state = nullptr;
    /// Shows the state at most once per display frame, however many events came.
    FrameGate* m_stateGate = nullptr;
};

/// View > Bus Monitor: shows the one bus monitor over `traffic`, creating it when it is not
/// open; an open one is shown again (restored when minimised), raised and activated. Returns
/// it.
BusMonitorWindow* showBusMonitor(const BusTraffic& traffic);

/// Deletes the bus monitor if it is open (its traffic is going away).
void deleteBusMonitor();

} // namespace korvex
