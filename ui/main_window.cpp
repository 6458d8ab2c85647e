/*
 * Builds the main window and ties the port, the decoder, the link and the views together. The
 * constructor creates the widgets first, since the decoder and the link are built on the event log
 * and the value list, and then sets the callbacks and signal connections. Port notifications enter
 * through PortLink::OnComm(); decoder results go to the results panel, while reports and written
 * frames go to the BusTraffic object that the panel and the bus monitor share. Button clicks run
 * the link's select and send actions.
 */
#include "ui/main_window.h"

#include "bus/decoder.h"
#include "bus/port_link.h"
#include "bus/serial_port.h"
#include "ui/bus_traffic.h"
#include "ui/caption_frame.h"
#include "ui/command_button.h"
#include "ui/debugging_value_list.h"
#include "ui/event_log_model.h"
#include "ui/event_log_view.h"
#include "ui/gui_timer.h"
#include "ui/help_boxes.h"
#include "ui/monitor/bus_monitor_window.h"
#include "ui/option_button.h"
#include "ui/program_icon.h"
#include "ui/receive_slices.h"
#include "ui/results_panel.h"
#include "ui/secondary_windows.h"
#include "ui/views/item_view_accessible.h"
#include "ui/wrapping_button.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>

namespace korvex {

namespace {

// Stored places are in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height) {
    // The places passed in below are multiples of 15, so the integer division loses nothing:
    // Frame2's 2880, 5040, 1695, 1575 becomes 113 x 105 pixels at (192, 336).
    return {left / 15, top / 15, width / 15, height / 15};
}

// The geometry is relative to the widget's parent: a control inside fraDebugging counts from that
// frame's corner, not from the client area's.
void place(QWidget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<SerialPort> comInterface,
                       const std::array<std::string, 2>& portAddresses)
    : m_comInterface(std::move(comInterface)) {
    installItemViewAccessibility();
    setObjectName(QStringLiteral("frmBRAXEL"));
    setWindowTitle(QStringLiteral("TRIVANE Interface "));
    setWindowIcon(programIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    // The stored places were made for an 8.25 point dialog font; the system's family at that
    // size keeps every caption inside its control. The controls take it from the window.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(kDialogFontPointSize);
    setFont(dialogFont);

    // Must run before the objects below are made: it creates m_eventLog and m_lstDebuggingValue,
    // which they dereference, and the controls that setFocusOrder() and connectControls() use.
    buildControls(portAddresses);
    buildMenus();
    setFocusOrder();

    // The slices need the decoder, and the link needs the slices and the timer, so this order is
    // fixed. Destruction follows the reverse of the member declarations: link, slices, decoder,
    // timer, then port. The event log and the value list are children of the window and outlast
    // them all, because Qt deletes children after the members are gone.
    m_decoder = std::make_unique<Decoder>(*m_comInterface, *m_eventLog, *m_lstDebuggingValue);
    m_receive = std::make_unique<ReceiveSlices>(*m_decoder);
    m_ctsWait = std::make_unique<GuiTimer>();
    m_link = std::make_unique<PortLink>(*m_comInterface, *m_eventLog, *m_receive, *m_ctsWait);
    // Set only once m_link exists, because each notification dereferences it.
    m_comInterface->setOnComm([this] { m_link->OnComm(); });
    connectControls();

    // Created before the callbacks that dereference it are set; as a child of the window it also
    // outlives the decoder and the link that call them.
    m_busTraffic = new BusTraffic(this);
    m_decoder->setOnResultsChanged([this] { m_fraResults->showDecoderResults(*m_decoder); });
    m_decoder->setOnReport([this](BusEvent& report) { m_busTraffic->received(report); });
    m_link->setOnOutputWritten([this](BusEvent& frame) { m_busTraffic->sent(frame); });
    m_fraResults->followTraffic(*m_busTraffic);

    // The client area (below the menu bar) at its stored place and size.
    const int menuHeight = menuBar()->sizeHint().height();
    // With a menu bar 25 pixels high the window goes to y 70 with height 578, which leaves the
    // client area at y 95 with its 553 pixels.
    setGeometry(kClientTopLeft.x(), kClientTopLeft.y() - menuHeight, kClientSize.width(),
                kClientSize.height() + menuHeight);
}

MainWindow::~MainWindow() {
    // The callback captures this window and uses m_link, which is destroyed before the port.
    // Clearing it first keeps a notification during the port's own teardown from reaching a link
    // that is gone.
    m_comInterface->setOnComm({});
    // The monitor is opened on m_busTraffic, which Qt deletes with this window's children after
    // this body, so the monitor has to go first.
    deleteBusMonitor();
}

// The members set here own nothing: each widget has a parent, and Qt deletes it with the window.
// The addresses serve only as tool tips.
void MainWindow::buildControls(const std::array<std::string, 2>& portAddresses) {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client);

    // Created from back to front: a later sibling is drawn over an earlier one. The results
    // panel, in the free area, stands behind every control of the layout.
    m_fraResults = new ResultsPanel(client);

    // The option buttons lie inside this frame's rectangle but are its siblings, not its children.
    // It has to be created before them, or it would be drawn over them.
    m_Frame2 = new CaptionFrame(QStringLiteral("CommPort Selection"), client);
    place(m_Frame2, "Frame2", twips(2880, 5040, 1695, 1575));

    m_fraDebugging = new CaptionFrame(QStringLiteral("Debugging Information"), client);
    place(m_fraDebugging, "fraDebugging", twips(2880, 0, 7095, 4935));

    m_lblDebugging = new QLabel(QStringLiteral("Comm Port Property Information"), m_fraDebugging);
    place(m_lblDebugging, "lblDebugging", twips(3240, 240, 3735, 375));
    m_lblDebugging->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblDebugging->setAlignment(Qt::AlignCenter);

    m_enablecardreader =
        new WrappingButton(QStringLiteral("Send Just Reset (00h)"), m_fraDebugging);
    place(m_enablecardreader, "enablecardreader", twips(120, 240, 2775, 615));

    m_diablecardreader = new WrappingButton(
        QStringLiteral("Respond to SETUP from VMC        (01 01 00 01 01 02 30 0D)"),
        m_fraDebugging);
    place(m_diablecardreader, "diablecardreader", twips(120, 960, 2775, 1095));

    m_PollCardReader = new WrappingButton(
        QStringLiteral("Respond to Request ID (09 5A 51 52 00 00 00 00 00 00 00 00 00 00 00 01 "
                       "4B 4F 52 56 45 58 00 00 00 00 00 00 00 01"),
        m_fraDebugging);
    place(m_PollCardReader, "PollCardReader", twips(120, 2280, 6615, 615));

    m_lstDebugging = new QListWidget(m_fraDebugging);
    place(m_lstDebugging, "lstDebugging", twips(3240, 600, 1575, 1035));
    m_lstDebugging->setAccessibleName(QStringLiteral("Debugging names"));

    m_lstDebuggingValue = new DebuggingValueList(m_fraDebugging);
    place(m_lstDebuggingValue, "lstDebuggingValue", twips(4800, 600, 2175, 1035));
    m_lstDebuggingValue->setAccessibleName(QStringLiteral("Debugging values"));

    m_cmdExit = new CommandButton(QStringLiteral("EXIT"), client);
    place(m_cmdExit, "cmdExit", twips(2880, 6720, 1695, 375));

    // Both are children of the client area, so they form the window's one option group.
    m_Option2 = new OptionButton(QStringLiteral("Comm 2"), client);
    place(m_Option2, "Option2", twips(3000, 6000, 975, 495));
    // The array counts from 0 and the ports from 1, so element 1 belongs to "Comm 2".
    m_Option2->setToolTip(QString::fromStdString(portAddresses[1]));

    m_Option1 = new OptionButton(QStringLiteral("Comm 1"), client);
    place(m_Option1, "Option1", twips(3000, 5400, 975, 495));
    m_Option1->setToolTip(QString::fromStdString(portAddresses[0]));

    // The window is the model's parent because setModel() does not take ownership, and the decoder
    // and the link use the log too.
    m_eventLog = new EventLogModel(this);
    m_List1 = new EventLogView(client);
    place(m_List1, "List1", twips(0, 0, 2775, 7275));
    m_List1->setAccessibleName(QStringLiteral("Event log"));
    m_List1->setModel(m_eventLog);
}

// Items are connected where they are added, except Exit: it is kept in m_mnuFileExit for
// connectControls() to connect.
void MainWindow::buildMenus() {
    auto addMenu = [this](const char* name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto addItem = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    QMenu* mnuFile = addMenu("mnuFile", QStringLiteral("&File"));
    m_mnuFileExit = addItem(mnuFile, "mnuFileExit", QStringLiteral("Exit"));
    m_mnuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    m_mnuFileExit->setShortcutContext(Qt::WindowShortcut);
    // Held by the window too, so Ctrl+X works wherever the focus is in it.
    addAction(m_mnuFileExit);

    // The Help and Setup items open the boxes and windows; "Mode Select" and "Other" do
    // nothing.
    QMenu* mnuHelp = addMenu("mnuHelp", QStringLiteral("&Help"));
    QAction* mnuHelpTip =
        addItem(mnuHelp, "mnuHelpTip", QStringLiteral("&Tips on the MDB Interface"));
    connect(mnuHelpTip, &QAction::triggered, this, [this] { showTipsBox(this); });
    QAction* mnuHelpAbout = addItem(mnuHelp, "mnuHelpAbout", QStringLiteral("&About"));
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { showAboutBox(this); });

    QMenu* mnusetup = addMenu("mnusetup", QStringLiteral("&Setup"));
    QAction* mnufrmLEDjump =
        addItem(mnusetup, "mnufrmLEDjump", QStringLiteral("&LEDs and Jumper Information"));
    connect(mnufrmLEDjump, &QAction::triggered, this, [] { showLedJumpWindow(); });
    addItem(mnusetup, "mnuMode", QStringLiteral("Mode Select"));
    QAction* mnuConnector =
        addItem(mnusetup, "mnuConnector", QStringLiteral("&Connector Information"));
    connect(mnuConnector, &QAction::triggered, this, [] { showConnectorWindow(); });

    QMenu* mnuMDB = addMenu("mnuMDB", QStringLiteral("&MDB Commands"));
    addItem(mnuMDB, "mnuOther", QStringLiteral("&Other"));

    QMenu* mnuView = addMenu("mnuView", QStringLiteral("&View"));
    QAction* mnuBusMonitor = addItem(mnuView, "mnuBusMonitor", QStringLiteral("Bus &Monitor"));
    mnuBusMonitor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuBusMonitor->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuBusMonitor);
    // The constructor creates m_busTraffic after the menus; that works because the lambda reads
    // the member when the item is triggered, not when it is connected.
    connect(mnuBusMonitor, &QAction::triggered, this, [this] { showBusMonitor(*m_busTraffic); });
}

void MainWindow::setFocusOrder() {
    // Listed separately because creation order serves the drawing order: Option2 is created before
    // Option1, yet Option1 comes first here.
    const std::array<QWidget*, 9> order{m_Option1,           m_Option2,        m_enablecardreader,
                                        m_diablecardreader,  m_PollCardReader, m_lstDebugging,
                                        m_lstDebuggingValue, m_cmdExit,        m_List1};
    // Each call puts one widget right after its predecessor, so the pairs must run front to back;
    // nine widgets make eight calls. Writing i + 1 < size() also avoids the unsigned wrap that
    // size() - 1 would give for an empty array.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// The option buttons use clicked rather than toggled, so the button that loses the selection runs
// nothing, and neither does a setChecked() from code. Handlers dereference m_link and m_receive,
// which exist before this is called.
void MainWindow::connectControls() {
    // A selection closes the port, and with it goes what a yielded receive pass left.
    connect(m_Option1, &QAbstractButton::clicked, this, [this] {
        m_receive->dropResume();
        m_link->selectPort(1);
    });
    connect(m_Option2, &QAbstractButton::clicked, this, [this] {
        m_receive->dropResume();
        m_link->selectPort(2);
    });

    connect(m_enablecardreader, &QAbstractButton::clicked, this,
            [this] { m_link->sendJustReset(); });
    connect(m_diablecardreader, &QAbstractButton::clicked, this,
            [this] { m_link->respondToSetup(); });
    connect(m_PollCardReader, &QAbstractButton::clicked, this,
            [this] { m_link->respondToRequestId(); });

    // exit() makes the event loop return without closing this window, so delete-on-close does not
    // act here. File > Exit goes through close() and does delete it.
    connect(m_cmdExit, &QAbstractButton::clicked, this, [] { QCoreApplication::exit(0); });
    connect(m_mnuFileExit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::startupOpen() {
    m_link->startupOpen();
}

// Needs the handlers from connectControls(). In a window already active, setFocus() selects
// Option1 and so runs the port selection, and the isChecked() test then skips the click; otherwise
// the click runs it. Without the test, port 1 would be selected twice in the first case.
void MainWindow::showStarted() {
    show();
    raise();
    activateWindow();
    m_Option1->setFocus(Qt::OtherFocusReason);
    // Where the window is not active yet, the focus arrives later; select it now, so that
    // the focus then finds it selected and runs nothing more.
    if (!m_Option1->isChecked())
        m_Option1->click();
}

} // namespace korvex
