#include "ui/display_text.h"
#include "ui/event_log_model.h"
#include "ui/event_log_view.h"
#include "ui/line_store.h"

#include <QScrollBar>
#include <QtTest>

using namespace std::string_literals;

namespace {

/// Fills `model` with `count` numbered lines and shows it in `view` at List1's size.
bool showLines(korvex::EventLogModel& model, korvex::EventLogView& view, int count) {
    for (int i = 0; i < count; ++i)
        model.append("line " + std::to_string(i));
    view.setModel(&model);
    view.resize(185, 485);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

} // namespace

class EventLogTest : public QObject {
    Q_OBJECT

private slots:
    void displayText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("printable as is") << QByteArray("08 50 00 ~") << QString("08 50 00 ~");
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << QString("a\u2400b");
        QTest::newRow("CR LF TAB") << QByteArray("\r\n\t") << QString("\u240D\u240A\u2409");
        QTest::newRow("unit separator") << QByteArray("\x1F") << QString("\u241F");
        QTest::newRow("DEL") << QByteArray("\x7F") << QString("\u2421");
        QTest::newRow("high bytes Latin-1")
            << QByteArray("\x80\xE9\xFF") << QString("\u0080\u00E9\u00FF");
    }
    void displayText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(korvex::displayText(std::string_view(bytes.constData(), bytes.size())), shown);

        // The model shows the same and keeps the bytes as they were.
        korvex::EventLogModel model;
        model.append(std::string_view(bytes.constData(), bytes.size()));
        QCOMPARE(model.index(0, 0).data().toString(), shown);
        QCOMPARE(QByteArray(model.line(0).data(), static_cast<qsizetype>(model.line(0).size())),
                 bytes);
    }

    void storeKeepsEveryLineExactly() {
        korvex::LineStore store;
        const std::vector<std::string> lines{"", "08 50 00", "\0\0"s, "", "\xFF\r\n"};
        for (int round = 0; round < 1000; ++round) {
            for (const auto& line : lines)
                store.append(line);
        }
        QCOMPARE(store.size(), lines.size() * 1000);
        for (std::size_t i = 0; i < store.size(); ++i)
            QVERIFY(store.line(i) == lines[i % lines.size()]);
    }

    // Enough lines to fill several byte blocks and end pages, with a line longer than a block
    // in between: every line still reads back whole, at its index.
    void storeKeepsLinesAcrossBlocksAndPages() {
        korvex::LineStore store;
        const auto lineAt = [](std::size_t i) {
            return i == 40000 ? std::string(3u << 20, 'L')
                              : std::to_string(i) + std::string(i % 41, static_cast<char>(i));
        };
        const std::size_t count = 150000;
        for (std::size_t i = 0; i < count; ++i)
            store.append(lineAt(i));
        QCOMPARE(store.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            QVERIFY2(store.line(i) == lineAt(i), std::to_string(i).c_str());
    }

    void observerSeesEachLineAfterItsRow() {
        korvex::EventLogModel model;
        QStringList seen;
        model.setLineObserver([&](std::string_view line) {
            QCOMPARE(model.rowCount(), static_cast<int>(seen.size()) + 1);
            seen << QString::fromStdString(std::string(line));
        });
        model.append("one");
        model.append("two");
        model.setLineObserver({});
        model.append("three");
        QCOMPARE(seen, (QStringList{"one", "two"}));
    }

    void appendingMovesNeitherViewNorSelection() {
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, 500));
        view.setCurrentIndex(model.index(40, 0));
        view.verticalScrollBar()->setValue(30);
        QCoreApplication::processEvents();
        const int scroll = view.verticalScrollBar()->value();
        const QModelIndex top = view.indexAt(QPoint(5, 5));

        for (int i = 0; i < 1000; ++i)
            model.append("more");
        QCoreApplication::processEvents();

        QCOMPARE(view.verticalScrollBar()->value(), scroll);
        QCOMPARE(view.indexAt(QPoint(5, 5)), top);
        QCOMPARE(view.currentIndex().row(), 40);
        QCOMPARE(view.selectionModel()->selectedIndexes().size(), qsizetype{1});
        QCOMPARE(model.rowCount(), 1500);
    }

    // The view keeps no per-row state, so its geometry must follow the row count by itself:
    // keys move the current row and keep it in sight, a click picks the row under the mouse,
    // and the scroll bar spans exactly the rows that do not fit.
    void keysMoveTheCurrentRowAndKeepItShown_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("Down") << 0 << int(Qt::Key_Down) << 1;
        QTest::newRow("Up at the top stays") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("End") << 0 << int(Qt::Key_End) << 299;
        QTest::newRow("Home") << 150 << int(Qt::Key_Home) << 0;
        QTest::newRow("Down at the end stays") << 299 << int(Qt::Key_Down) << 299;
        QTest::newRow("PageDown moves a screenful") << 0 << int(Qt::Key_PageDown) << -1;
    }
    void keysMoveTheCurrentRowAndKeepItShown() {
        QFETCH(int, startRow);
        QFETCH(int, key);
        QFETCH(int, expectedRow);
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, 300));
        QCoreApplication::processEvents();
        const int rowHeight = view.visualRect(model.index(0, 0)).height();
        const int shown = view.viewport()->height() / rowHeight;
        QCOMPARE(view.verticalScrollBar()->maximum(), 300 - shown);

        view.setCurrentIndex(model.index(startRow, 0));
        view.scrollTo(model.index(startRow, 0));
        QTest::keyClick(&view, Qt::Key(key));
        const int row = view.currentIndex().row();
        QCOMPARE(row, expectedRow < 0 ? startRow + shown : expectedRow);
        QVERIFY(view.viewport()->rect().contains(view.visualRect(model.index(row, 0))));

        const QPoint third(5, rowHeight * 2 + rowHeight / 2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(view.currentIndex().row(), view.verticalScrollBar()->value() + 2);
        QCOMPARE(view.selectionModel()->selectedRows().size(), qsizetype{1});
    }
};

QTEST_MAIN(EventLogTest)
#include "event_log_test.moc"
