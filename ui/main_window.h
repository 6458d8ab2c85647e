#pragma once

#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace korvex {

class BusTraffic;
class DebuggingValueList;
class Decoder;
class EventLogModel;
class EventLogView;
class GuiTimer;
class OptionButton;
class PortLink;
class ReceiveSlices;
class ResultsPanel;
class SerialPort;
class WrappingButton;

/// `frmBRAXEL`, the main window. It owns, for its whole life, the port control
/// `comInterface`, the event log `List1`, the debugging value list `lstDebuggingValue` and
/// the bus link with its pending output `MDB_output_string`, and wires them together: port
/// notifications to the dispatch, "Comm 1"/"Comm 2" to the port selection, the three
/// response buttons to their response actions.
///
/// Every control sits at its stored place and size (absolute geometry, nothing follows a
/// resize) with its layout name as objectName. The window deletes itself when closed (File >
/// Exit, Ctrl+X from anywhere in it, the close button); the port control goes with it, which
/// releases the port. EXIT ends the program at once through QCoreApplication::exit(0).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    /// `portAddresses` name what "Comm 1" and "Comm 2" stand for (shown as their tool tips).
    /// Nothing is done to the port here.
    MainWindow(std::unique_ptr<SerialPort> comInterface,
               const std::array<std::string, 2>& portAddresses);
    ~MainWindow() override;

    /// The start-up open (port 1, open). Throws Failure; catches nothing.
    void startupOpen();

    /// Shows the window, active, and gives the keyboard focus to `Option1`, which selects it
    /// and so runs the port selection for port 1, exactly once (also when the window manager
    /// activates the window only later).
    void showStarted();

    /// The event log `List1` shows.
    EventLogModel& eventLog() { return *m_eventLog; }

    /// Every report the decoder read and every frame the link wrote, for the bus monitor and
    /// the events file.
    BusTraffic& busTraffic() { return *m_busTraffic; }

    /// Stored place of the client area's top-left corner on the screen, and its size.
    static constexpr QPoint kClientTopLeft{38, 95};
    static constexpr QSize kClientSize{669, 553};
    /// Size of the dialog font every text of the window uses (the system's family).
    static constexpr qreal kDialogFontPointSize = 8.25;

private:
    void buildControls(const std::array<std::string, 2>& portAddresses);
    void buildMenus();
    void setFocusOrder();
    void connectControls();

    std::unique_ptr<SerialPort> m_comInterface;
    std::unique_ptr<GuiTimer> m_ctsWait;
    EventLogModel* m_eventLog = nullptr;

    EventLogView* m_List1 = nullptr;
    OptionButton* m_Option1 = nullptr;
    OptionButton* m_Option2 = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QGroupBox* m_fraDebugging = nullptr;
    DebuggingValueList* m_lstDebuggingValue = nullptr;
    QListWidget* m_lstDebugging = nullptr;
    WrappingButton* m_PollCardReader = nullptr;
    WrappingButton* m_diablecardreader = nullptr;
    WrappingButton* m_enablecardreader = nullptr;
    QLabel* m_lblDebugging = nullptr;
    QGroupBox* m_Frame2 = nullptr;
    QAction* m_mnuFileExit = nullptr;
    ResultsPanel* m_fraResults = nullptr;
    BusTraffic* m_busTraffic = nullptr;

    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<ReceiveSlices> m_receive;
    std::unique_ptr<PortLink> m_link;
};

} // namespace korvex
