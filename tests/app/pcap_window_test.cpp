// The window's pcapng file: every report received on either port and every frame sent, in
// the order they came, through the main window.

#include "app/pcap_file.h"
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "ui/bus_traffic.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using korvex::MainWindow;
using korvex::test::ScriptedPort;

namespace {

/// One packet block of a pcapng file as the window writes it.
struct PacketBlock {
    quint32 interface;
    QByteArray data;
    bool outbound;
};

/// The packet blocks of `content`, walking the blocks by their lengths.
QList<PacketBlock> packetBlocks(const QByteArray& content) {
    const auto word = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(content.constData() + at);
    };
    QList<PacketBlock> packets;
    for (qsizetype at = 0; at + 12 <= content.size() && word(at + 4) >= 12; at += word(at + 4)) {
        if (word(at) != 6)
            continue;
        const quint32 captured = word(at + 20);
        const QByteArray data = content.mid(at + 28, captured);
        // epb_flags follow the comments; the window writes them last.
        const qsizetype end = at + word(at + 4);
        const bool outbound = (word(end - 12) & 3) == 2;
        packets.push_back({word(at + 8), data, outbound});
    }
    return packets;
}

} // namespace

class PcapWindowTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { korvex::deleteSecondaryWindows(); }

    void onePacketPerReportAndFrameOnEitherPort() {
        QTemporaryDir dir;
        const QString path = dir.filePath("traffic.pcapng");
        auto port = std::make_unique<ScriptedPort>();
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        korvex::recordPcap(window.busTraffic(), window.eventLog(),
                           std::make_unique<korvex::PcapFile>(
                               path.toStdString(), std::vector<std::string>{"/dev/pts/77", "sim"}));
        window.showStarted();

        scripted->receive("08 50 00");
        scripted->notify(korvex::CommEvent::kReceive);
        window.findChild<QAbstractButton*>("enablecardreader")->click();
        scripted->notify(korvex::CommEvent::kCtsChange);
        window.findChild<QAbstractButton*>("Option2")->click();
        scripted->receive("30 03");
        scripted->notify(korvex::CommEvent::kReceive);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<PacketBlock> packets = packetBlocks(file.readAll());
        QCOMPARE(packets.size(), 3);
        QCOMPARE(packets[0].interface, 0u);
        QCOMPARE(packets[0].data, QByteArray("\x00\xFE\x08\x08\x50\x00\x58", 7));
        QVERIFY(!packets[0].outbound);
        // JUST RESET from the cashless reader, its check byte computed.
        QCOMPARE(packets[1].interface, 0u);
        QCOMPARE(packets[1].data, QByteArray("\x00\xFE\x10\x00\x00", 5));
        QVERIFY(packets[1].outbound);
        QCOMPARE(packets[2].interface, 1u);
        QCOMPARE(packets[2].data, QByteArray("\x00\xFE\x30\x30\x03\x33", 6));
    }
};

QTEST_MAIN(PcapWindowTest)
#include "pcap_window_test.moc"
