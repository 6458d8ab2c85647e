/*
 * Builds the bus monitor window: a filterable table of traffic beside a panel of bus state text,
 * with copying and export to CSV or pcapng. New rows reach the table through the model, while the
 * state text is refreshed through a frame gate of the window's own. Both filter controls end in
 * applyFilter(), which hands them to the model and keeps them for the next window. Exports walk
 * the traffic's store directly and use the model to test rows. showBusMonitor() reuses the window
 * while it exists.
 */
#include "ui/monitor/bus_monitor_window.h"

#include "bus/mdb_pcapng.h"
#include "korvex/version.h"
#include "ui/bus_traffic.h"
#include "ui/display_text.h"
#include "ui/monitor/bus_monitor_model.h"
#include "ui/monitor/bus_monitor_view.h"
#include "ui/monitor/bus_state_text.h"
#include "ui/monitor/csv_text.h"
#include "ui/monitor/plain_text_lines.h"
#include "ui/program_icon.h"
#include "ui/views/frame_gate.h"
#include "ui/views/item_view_accessible.h"
#include "ui/widget_accessible.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace korvex {

namespace {

// A QPointer turns null when its object is deleted, so a window that deletes itself on closing
// leaves no dangling pointer here.
QPointer<BusMonitorWindow> s_monitor;

/// The filters as the operator left them, for the next monitor while the program runs.
struct KeptFilters {
    // A position in the device combo box, not a Device value; 0 is the "All devices" entry.
    int device = 0;
    QString text;
};

KeptFilters& keptFilters() {
    static KeptFilters filters;
    return filters;
}

/// The width of the longest fixed message in `metrics`.
int longestFixedMessage(const QFontMetrics& metrics) {
    int widest = 0;
    // Codes run from 1 without gaps, so the first empty text is taken as the end of the tables.
    for (unsigned code = 1; code <= 255; ++code) {
        const std::string_view message = fixedMessageText(static_cast<std::uint8_t>(code));
        if (message.empty())
            break;
        widest = std::max(widest, metrics.horizontalAdvance(displayText(message)));
    }
    return widest;
}

/// A size for `edit` that shows its text whole: as wide as its longest line, but at most
/// `widest` pixels of text, and as high as its lines wrapped at that width; frame and
/// vertical scroll bar included.
QSize wrappedTextExtent(const QPlainTextEdit& edit, int widest) {
    const QFontMetrics metrics = edit.fontMetrics();
    const QStringList lines = edit.toPlainText().split(QLatin1Char('\n'));
    int longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, metrics.horizontalAdvance(line));
    // The two characters of slack also keep the divisor below above zero when the text is empty.
    const int textWidth = std::min(longest, widest) + 2 * metrics.averageCharWidth();
    int rows = 0;
    // At a text width of 400 pixels, a line of 900 counts as 1 + 900 / 400 = 3 rows. Wrapping at
    // word ends can need more, so this is an estimate; the size returned adds one spare row.
    for (const QString& line : lines)
        rows += 1 + metrics.horizontalAdvance(line) / textWidth;
    const int margins = 2 * (edit.frameWidth() + int(edit.document()->documentMargin()));
    return {textWidth + margins + edit.verticalScrollBar()->sizeHint().width(),
            (rows + 1) * metrics.lineSpacing() + margins};
}

// The names stand in the order in which exportCsv() fills a record: the time first, then the
// model's columns from PortColumn on.
QStringList csvHeader() {
    return {QStringLiteral("time"),   QStringLiteral("port"),   QStringLiteral("direction"),
            QStringLiteral("raw"),    QStringLiteral("device"), QStringLiteral("explanation"),
            QStringLiteral("message")};
}

} // namespace

// The traffic is held by reference, here and in the model, so it must outlive the window.
BusMonitorWindow::BusMonitorWindow(const BusTraffic& traffic, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_traffic(traffic) {
    installItemViewAccessibility();
    installWidgetAccessibility();
    setObjectName(QStringLiteral("frmBusMonitor"));
    setWindowTitle(QStringLiteral("Bus Monitor"));
    // Closing destroys the window and its model; only the filters live on, in keptFilters().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(programIcon());

    m_model = new BusMonitorModel(traffic, this);

    m_deviceFilter = new QComboBox(this);
    m_deviceFilter->setObjectName(QStringLiteral("deviceFilter"));
    m_deviceFilter->setAccessibleName(QStringLiteral("Device filter"));
    // This entry carries no data, so currentData() is invalid for it and applyFilter() passes on
    // no device. The entries below carry their Device as a uint.
    m_deviceFilter->addItem(QStringLiteral("All devices"));
    for (const Device device : {Device::Changer, Device::Validator, Device::Cashless1,
                                Device::Cashless2, Device::Unknown}) {
        const std::string_view name = deviceName(device);
        m_deviceFilter->addItem(QString::fromLatin1(name.data(), qsizetype(name.size())),
                                static_cast<uint>(device));
    }

    m_textFilter = new QLineEdit(this);
    m_textFilter->setObjectName(QStringLiteral("textFilter"));
    m_textFilter->setPlaceholderText(QStringLiteral("Filter text"));
    m_textFilter->setAccessibleName(QStringLiteral("Text filter"));
    m_textFilter->setClearButtonEnabled(true);
    // The clear button is a child that the line edit creates itself, so it is looked up by type,
    // and only after it has been enabled above.
    for (QToolButton* clear : m_textFilter->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear filter text"));

    m_followNewest = new QCheckBox(QStringLiteral("&Follow newest"), this);
    m_followNewest->setObjectName(QStringLiteral("followNewest"));
    m_followNewest->setChecked(true);

    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("copyRows"));
    auto* exportAll = new QPushButton(QStringLiteral("Export &All..."), this);
    exportAll->setObjectName(QStringLiteral("exportAll"));
    auto* exportShown = new QPushButton(QStringLiteral("Export &Shown..."), this);
    exportShown->setObjectName(QStringLiteral("exportShown"));
    auto* exportPcapng = new QPushButton(QStringLiteral("Export pcap&ng..."), this);
    exportPcapng->setObjectName(QStringLiteral("exportPcapng"));
    auto* pcapngMenu = new QMenu(exportPcapng);
    QAction* pcapngAll = pcapngMenu->addAction(QStringLiteral("&All Rows..."));
    pcapngAll->setObjectName(QStringLiteral("exportPcapngAll"));
    QAction* pcapngShown = pcapngMenu->addAction(QStringLiteral("&Shown Rows..."));
    pcapngShown->setObjectName(QStringLiteral("exportPcapngShown"));
    exportPcapng->setMenu(pcapngMenu);
    for (QPushButton* button : {copy, exportAll, exportShown, exportPcapng})
        button->setAutoDefault(false);

    m_view = new BusMonitorView(this);
    m_view->setObjectName(QStringLiteral("busMonitorTable"));
    m_view->setAccessibleName(QStringLiteral("Bus traffic"));
    m_view->setModel(m_model);
    QHeaderView* header = m_view->header();
    const int character = fontMetrics().averageCharWidth();
    // Widths in average characters, before two more are added for padding: the time column gets 13
    // + 2 = 15. The last entry is a placeholder, as the message column is measured separately
    // below.
    const std::array<int, BusMonitorModel::ColumnCount> widths{13, 5, 9, 24, 10, 40, 0};
    for (int column = 0; column < BusMonitorModel::ColumnCount; ++column)
        header->resizeSection(column, (widths[static_cast<std::size_t>(column)] + 2) * character);
    // Every fixed message is read whole.
    header->resizeSection(BusMonitorModel::MessageColumn,
                          longestFixedMessage(m_view->fontMetrics()) + 2 * character);

    m_state = new QPlainTextEdit(this);
    m_state->setObjectName(QStringLiteral("busState"));
    m_state->setAccessibleName(QStringLiteral("Bus state"));
    m_state->setReadOnly(true);
    // Long lines wrap, so the state reads without scrolling sideways. A vertical scroll bar
    // that came and went as the state grows would lay out the window again.
    m_state->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_state->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_state->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* bar = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("&Text:"), this);
    // Gives the label's Alt+T shortcut a target: it moves the focus to the text filter.
    filterLabel->setBuddy(m_textFilter);
    bar->addWidget(m_deviceFilter);
    bar->addWidget(filterLabel);
    bar->addWidget(m_textFilter, 1);
    bar->addWidget(m_followNewest);
    bar->addWidget(copy);
    bar->addWidget(exportAll);
    bar->addWidget(exportShown);
    bar->addWidget(exportPcapng);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_view);
    splitter->addWidget(m_state);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    auto* copyAction = new QAction(this);
    copyAction->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to when the table has the focus, so that the copy key in the text filter
    // and the state panel still copies their own text.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &BusMonitorWindow::copySelectedRows);
    connect(copy, &QPushButton::clicked, this, &BusMonitorWindow::copySelectedRows);
    connect(exportAll, &QPushButton::clicked, this, [this] { chooseAndExport(false); });
    connect(exportShown, &QPushButton::clicked, this, [this] { chooseAndExport(true); });
    connect(pcapngAll, &QAction::triggered, this, [this] { chooseAndExportPcapng(false); });
    connect(pcapngShown, &QAction::triggered, this, [this] { chooseAndExportPcapng(true); });
    connect(m_textFilter, &QLineEdit::textChanged, this, &BusMonitorWindow::applyFilter);
    connect(m_deviceFilter, &QComboBox::currentIndexChanged, this, &BusMonitorWindow::applyFilter);
    // The check box and the view drive each other. The circle ends because setFollowNewest()
    // returns early on an unchanged value and a check box emits toggled only on a change.
    connect(m_followNewest, &QCheckBox::toggled, m_view, &BusMonitorView::setFollowNewest);
    connect(m_view, &BusMonitorView::followNewestChanged, m_followNewest, &QCheckBox::setChecked);
    // A plain QWidget window, unlike a QDialog, does not close on Escape by itself.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* closeAction = new QAction(this);
        closeAction->setShortcut(keys);
        closeAction->setShortcutContext(Qt::WindowShortcut);
        addAction(closeAction);
        connect(closeAction, &QAction::triggered, this, &QWidget::close);
    }

    const KeptFilters& kept = keptFilters();
    if (kept.device > 0 || !kept.text.isEmpty()) {
        // Both controls are silenced while they are restored. Otherwise setting the device would
        // run applyFilter() with the text still empty and overwrite the kept text, which `kept`
        // refers to, before it is read. The single call below then applies both together.
        const QSignalBlocker deviceBlocker(m_deviceFilter);
        const QSignalBlocker textBlocker(m_textFilter);
        m_deviceFilter->setCurrentIndex(kept.device);
        m_textFilter->setText(kept.text);
        applyFilter();
    }

    m_stateGate = new FrameGate([this] { showState(); }, this);
    connect(&traffic, &BusTraffic::recorded, m_stateGate, &FrameGate::request);
    connect(&traffic, &BusTraffic::conditionsEnded, m_stateGate, &FrameGate::request);
    // Filled at once, without waiting for a signal, because fitFirstSize() measures this text.
    showState();

    fitFirstSize(*splitter);
}

// Picks the opening size so that all columns and the state text fit, as far as the screen allows.
// It reads the header's length, the state text and the layout's size hints, so it has to run after
// these are set up.
void BusMonitorWindow::fitFirstSize(QSplitter& splitter) {
    const int table = m_view->header()->length() + 2 * m_view->frameWidth() +
                      m_view->verticalScrollBar()->sizeHint().width();
    // The state panel asks for at most 64 average characters of text width; longer lines are
    // counted as wrapped.
    const QSize state = wrappedTextExtent(*m_state, 64 * m_state->fontMetrics().averageCharWidth());
    splitter.setSizes({table, state.width()});
    const QMargins margins = layout()->contentsMargins();
    const QSize wanted(margins.left() + table + splitter.handleWidth() + state.width() +
                           margins.right(),
                       std::max(520, margins.top() + layout()->itemAt(0)->sizeHint().height() +
                                         layout()->spacing() + state.height() + margins.bottom()));
    // Room for the window manager's frame and title bar.
    const QSize room = screen()->availableGeometry().size() - QSize(16, 48);
    // The minimum is applied after the screen's limit, so on a very small screen the minimum size
    // wins.
    resize(wanted.boundedTo(room).expandedTo(minimumSizeHint()));
}

void BusMonitorWindow::showState() {
    setPlainTextLines(*m_state, busStateText(m_traffic.state()).split(QLatin1Char('\n')));
}

BusMonitorWindow::~BusMonitorWindow() = default;

// Runs on every change of the text or the device. Each call resets the model, and a filter scan
// then starts again from the first store row; a slice still planned for the previous filter finds
// its generation outdated and does nothing.
void BusMonitorWindow::applyFilter() {
    const QVariant device = m_deviceFilter->currentData();
    std::optional<Device> chosen;
    if (device.isValid())
        chosen = static_cast<Device>(device.toUInt());
    m_model->setFilter(chosen, m_textFilter->text());
    keptFilters() = {m_deviceFilter->currentIndex(), m_textFilter->text()};
}

QString BusMonitorWindow::selectedRowsText() const {
    // The selection lists an index per cell and in no promised order; the set leaves each row
    // once, from top to bottom.
    std::set<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    QString text;
    for (const int row : rows) {
        // The view numbers the rows it shows, which under a filter differ from the store's rows
        // that cellText() expects.
        const std::size_t storeRow = m_model->storeRow(row);
        QStringList cells;
        for (int column = 0; column < BusMonitorModel::ColumnCount; ++column)
            cells << inertCell(m_model->cellText(storeRow, column));
        text += cells.join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text;
}

void BusMonitorWindow::copySelectedRows() {
    const QString text = selectedRowsText();
    // With nothing selected, the clipboard keeps what it held.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Returns an empty string on success and otherwise the reason for the failure. QSaveFile writes to
// a temporary file and replaces the target only in commit(), so an early return leaves an existing
// file at path as it was.
QString BusMonitorWindow::exportCsv(const QString& path, bool shownOnly) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QByteArray out = csvRecord(csvHeader()).toUtf8();
    const BusMonitorStore& store = m_traffic.store();
    for (std::size_t row = 0; row < store.size(); ++row) {
        // Asks the filter itself and not the model's list of matches, so rows that a scan under
        // way has not reached yet are exported too. Without a filter every row passes.
        if (shownOnly && !m_model->matches(row))
            continue;
        // The file gets the full date and time, where the table shows only the time of day; the
        // loop therefore starts after TimeColumn.
        QStringList fields{m_model->isoTime(row)};
        for (int column = BusMonitorModel::PortColumn; column < BusMonitorModel::ColumnCount;
             ++column)
            fields << m_model->cellText(row, column);
        out += csvRecord(fields).toUtf8();
        // Written out whenever 1 << 20 = 1,048,576 bytes have gathered, so memory use does not
        // grow with the number of rows.
        if (out.size() >= (1 << 20)) {
            if (file.write(out) != out.size())
                return file.errorString();
            out.clear();
        }
    }
    // Writes what is left, which for an empty store is just the header record. Only a successful
    // commit() puts the file in place.
    if (file.write(out) != out.size() || !file.commit())
        return file.errorString();
    return {};
}

// Follows exportCsv() in its result, its row selection and its replacing of the target only on
// commit().
QString BusMonitorWindow::exportPcapng(const QString& path, bool shownOnly) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The section has to come first, since pcapng packets refer back to what is described before
    // them.
    std::string out = mdbSection(kVersionLine, m_traffic.portNames());
    const BusMonitorStore& store = m_traffic.store();
    for (std::size_t row = 0; row < store.size(); ++row) {
        if (shownOnly && !m_model->matches(row))
            continue;
        const BusMonitorStore::Head& head = store.head(row);
        // Ports count from 1 and the packet's index from 0, so port 1 becomes 0 and a port must be
        // at least 1. The time goes from milliseconds to microseconds: 1,500 becomes 1,500,000.
        out += pcapng::enhancedPacket(mdbPacket(
            static_cast<std::uint32_t>(head.port - 1), head.msecsSinceEpoch * 1000, head.direction,
            store.raw(row), m_traffic.explanation(row), fixedMessageText(head.fixedRow)));
        if (out.size() >= (1 << 20)) {
            // A short write counts as a failure. The casts compare like with like, because write()
            // returns a signed count and size() is unsigned.
            if (file.write(out.data(), static_cast<qint64>(out.size())) !=
                static_cast<qint64>(out.size()))
                return file.errorString();
            out.clear();
        }
    }
    if (file.write(out.data(), static_cast<qint64>(out.size())) !=
            static_cast<qint64>(out.size()) ||
        !file.commit())
        return file.errorString();
    return {};
}

void BusMonitorWindow::chooseAndExportPcapng(bool shownOnly) {
    const QString path = QFileDialog::getSaveFileName(
        this,
        shownOnly ? QStringLiteral("Export Shown Rows as pcapng")
                  : QStringLiteral("Export All Rows as pcapng"),
        QStringLiteral("bus-monitor.pcapng"), QStringLiteral("pcapng files (*.pcapng)"));
    // An empty path means that the dialog was cancelled, which is no error and needs no message.
    if (path.isEmpty())
        return;
    const QString reason = exportPcapng(path, shownOnly);
    if (!reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Bus Monitor"),
                             QStringLiteral("Cannot export to %1: %2").arg(path, reason));
}

void BusMonitorWindow::chooseAndExport(bool shownOnly) {
    const QString path = QFileDialog::getSaveFileName(
        this, shownOnly ? QStringLiteral("Export Shown Rows") : QStringLiteral("Export All Rows"),
        QStringLiteral("bus-monitor.csv"), QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // Runs to the end on the calling thread, so the window does not respond until the export is
    // done.
    const QString reason = exportCsv(path, shownOnly);
    if (!reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Bus Monitor"),
                             QStringLiteral("Cannot export to %1: %2").arg(path, reason));
}

BusMonitorWindow* showBusMonitor(const BusTraffic& traffic) {
    // `traffic` matters only when a window is created; one that is already open keeps the traffic
    // it was built with.
    if (s_monitor.isNull())
        s_monitor = new BusMonitorWindow(traffic);
    // Clears just the minimized flag, so a maximized window comes back maximized; show() alone
    // would leave a minimized window minimized.
    s_monitor->setWindowState(s_monitor->windowState() & ~Qt::WindowMinimized);
    s_monitor->show();
    s_monitor->raise();
    s_monitor->activateWindow();
    return s_monitor;
}

void deleteBusMonitor() {
    // Does nothing when no window is open, and the deletion itself sets s_monitor to null. Call it
    // before the traffic that the window refers to is destroyed.
    delete s_monitor;
}

} // namespace korvex
