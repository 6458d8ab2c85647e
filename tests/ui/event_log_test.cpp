#include "ui/debugging_value_list.h"
#include "ui/display_text.h"
#include "ui/event_log_model.h"
#include "ui/event_log_view.h"
#include "ui/views/line_store.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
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

/// Counts the paint events of a widget and the rectangles they covered.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }

    int count = 0;
    QRect covered;

    void reset() {
        count = 0;
        covered = QRect();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            covered |= static_cast<QPaintEvent*>(event)->rect();
        }
        return false;
    }
};

/// Lets the event loop finish what appends left for it: the range update, the repaints, and
/// a repaint held back to the next frame.
void settle() {
    for (int i = 0; i < 5; ++i)
        QTest::qWait(40);
}

/// The views with the option their rows are painted with, as a test needs it.
struct ShownEventLogView : korvex::EventLogView {
    using EventLogView::initViewItemOption;
};
struct ShownDebuggingValueList : korvex::DebuggingValueList {
    using DebuggingValueList::initViewItemOption;
};

/// Whether `text` is laid out in `font` with a real glyph for each character (no missing
/// glyph), in whichever family Qt took it from.
bool hasGlyphs(const QString& text, const QFont& font, QString& families) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families += run.rawFont().familyName() + QLatin1Char(' ');
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                return false;
            ++glyphs;
        }
    }
    return glyphs == text.size();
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
            << QByteArray("\xA0\xE9\xFF") << QString("\u00A0\u00E9\u00FF");
        QTest::newRow("C1 controls as hex")
            << QByteArray("\x80\x85\x9B\x9D\x9F") << QString("\\x80\\x85\\x9B\\x9D\\x9F");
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
        model.setLineObserver([&](std::string_view line, std::chrono::system_clock::time_point) {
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

    // What appends repaint: the viewport only where an appended row lands in view, at most
    // once per frame; the scroll bar only when its slider moves or it appears.
    void appendsRepaintOnlyWhatChanges_data() {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<bool>("atEnd");     // the view scrolled to the last rows
        QTest::addColumn<int>("arrivals");   // appends
        QTest::addColumn<int>("perTurn");    // appends in each turn of the event loop
        QTest::addColumn<int>("intervalMs"); // between turns
        QTest::addColumn<int>("viewMin");
        QTest::addColumn<int>("viewMax");
        QTest::addColumn<int>("barMin");
        QTest::addColumn<int>("barMax");
        QTest::newRow("one, in view") << 3 << false << 1 << 1 << 0 << 1 << 1 << 0 << 0;
        QTest::newRow("one, below the view") << 1000 << false << 1 << 1 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("a burst, in view") << 3 << false << 10 << 10 << 0 << 1 << 1 << 0 << 0;
        QTest::newRow("a burst, below the view")
            << 1000 << false << 500 << 500 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("one per 20 ms, below the view")
            << 1000 << false << 10 << 1 << 20 << 0 << 0 << 0 << 0;
        QTest::newRow("one per 20 ms, in view") << 0 << false << 10 << 1 << 20 << 1 << 10 << 0 << 0;
        QTest::newRow("a screenful from empty, the bar appears")
            << 0 << false << 60 << 60 << 0 << 1 << 1 << 1 << 2;
        // At the end the first new row lands in the part-shown row below the last whole one.
        QTest::newRow("at the end, the slider moves")
            << 1000 << true << 1000 << 1000 << 0 << 1 << 1 << 1 << 1;
        // The value leaves the end (the bar's end arrow may change then): one repaint at most.
        QTest::newRow("at the end, one row more")
            << 1000 << true << 1 << 1 << 0 << 1 << 1 << 0 << 1;
    }
    void appendsRepaintOnlyWhatChanges() {
        QFETCH(int, rowsBefore);
        QFETCH(bool, atEnd);
        QFETCH(int, arrivals);
        QFETCH(int, perTurn);
        QFETCH(int, intervalMs);
        QFETCH(int, viewMin);
        QFETCH(int, viewMax);
        QFETCH(int, barMin);
        QFETCH(int, barMax);
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, rowsBefore));
        if (atEnd)
            view.scrollToBottom();
        settle();
        const int rowHeight = view.visualRect(model.index(0, 0)).height() > 0
                                  ? view.visualRect(model.index(0, 0)).height()
                                  : view.fontMetrics().height() + 2;
        const int value = view.verticalScrollBar()->value();
        PaintCounter viewPaints(view.viewport());
        PaintCounter barPaints(view.verticalScrollBar());

        for (int sent = 0; sent < arrivals;) {
            for (int i = 0; i < perTurn && sent < arrivals; ++i, ++sent)
                model.append("new " + std::to_string(sent));
            if (intervalMs > 0)
                QTest::qWait(intervalMs);
            else
                QCoreApplication::processEvents();
        }
        settle();

        QVERIFY2(viewPaints.count >= viewMin && viewPaints.count <= viewMax,
                 qPrintable(QString::number(viewPaints.count)));
        QVERIFY2(barPaints.count >= barMin && barPaints.count <= barMax,
                 qPrintable(QString::number(barPaints.count)));
        // Only the new rows' rectangles, never more than the viewport.
        if (viewPaints.count > 0)
            QVERIFY(viewPaints.covered.height() <=
                    std::min(arrivals * rowHeight, view.viewport()->height()));
        // The rows and the view are as they would be without any of this.
        QCOMPARE(model.rowCount(), rowsBefore + arrivals);
        QCOMPARE(view.verticalScrollBar()->value(), value);
        const int shown = view.viewport()->height() / rowHeight;
        QCOMPARE(view.verticalScrollBar()->maximum(), std::max(0, rowsBefore + arrivals - shown));
    }

    // While the slider still shrinks with each row, only its old and new places repaint, not
    // the whole bar; a tall place is drawn in bands of at most 64 lines (a taller fill would
    // go to the raster engine's thread pool), and the bar on screen is what a full paint draws.
    void aShrinkingSliderRepaintsOnlyItsPlaces_data() {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<bool>("tall");
        QTest::newRow("a short slider") << 400 << false;
        QTest::newRow("a tall slider") << 120 << true;
    }
    void aShrinkingSliderRepaintsOnlyItsPlaces() {
        QFETCH(int, rowsBefore);
        QFETCH(bool, tall);
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, rowsBefore));
        settle();
        QScrollBar* bar = view.verticalScrollBar();
        PaintCounter barPaints(bar);
        for (int i = 0; i < 5; ++i)
            model.append("more");
        settle();
        const int height = barPaints.covered.height();
        QVERIFY2(height < bar->height() - 30, qPrintable(QString::number(height)));
        // Drawn ahead band by band, then one paint that puts them on the bar.
        if (tall)
            QVERIFY2(
                height > 64 && barPaints.count >= height / 64 + 1,
                qPrintable(QStringLiteral("%1 paints over %2").arg(barPaints.count).arg(height)));
        else
            QCOMPARE(barPaints.count, 1);
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage();
        const QRect barArea(bar->mapTo(&view, QPoint(0, 0)) * shown.devicePixelRatio(),
                            bar->size() * shown.devicePixelRatio());
        QCOMPARE(shown.copy(barArea).convertToFormat(QImage::Format_RGB32),
                 bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // Rows appended in view turn after turn, faster than frames: the viewport is repainted at
    // most once per 16 ms frame (plus the first), however fast they come.
    void appendsInViewRepaintAtMostOncePerFrame() {
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, 0));
        settle();
        PaintCounter viewPaints(view.viewport());
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 20; ++i) {
            model.append("row " + std::to_string(i));
            QCoreApplication::processEvents();
        }
        const qint64 ms = elapsed.elapsed();
        settle();
        QVERIFY2(viewPaints.count >= 1 && viewPaints.count <= ms / 16 + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(viewPaints.count).arg(ms)));
    }

    // The decoder sets the debugging rows on every pass: a changed row is repainted at most
    // once per frame, the last text is the one shown, and setting a row to what it shows
    // repaints nothing.
    void debuggingRowsRepaintAtMostOncePerFrame() {
        korvex::DebuggingValueList values;
        values.resize(145, 69);
        for (int row = 0; row < 3; ++row)
            values.setRow(row, "0");
        values.show();
        QVERIFY(QTest::qWaitForWindowExposed(&values));
        settle();
        PaintCounter paints(values.viewport());
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 40; ++i) {
            values.setRow(2, "chunk " + std::to_string(i));
            values.setRow(0, std::to_string(i % 2));
            QCoreApplication::processEvents();
        }
        const qint64 ms = elapsed.elapsed();
        QVERIFY2(paints.count <= ms / 16 + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(ms)));
        paints.reset();
        values.setRow(2, "last");
        settle();
        QCOMPARE(paints.count, 1);
        QVERIFY(paints.covered.contains(values.visualItemRect(values.item(2))));
        QCOMPARE(values.item(2)->text(), QStringLiteral("last"));
        paints.reset();
        values.setRow(2, "last");
        settle();
        QCOMPARE(paints.count, 0);
    }

    // Row 2 holds up to a receive buffer of text and is painted only as far as it can be seen:
    // the list looks exactly like one that hands the style every row whole, scrolled or not,
    // with the row current or not.
    void debuggingRowsLookAsWithTheirWholeTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("scrolledTo"); // the horizontal scroll bar's value; -1: its end
        QTest::addColumn<bool>("current");
        QByteArray reports;
        while (reports.size() < 1024)
            reports += "08 50 0030 03";
        reports.truncate(1024);
        QByteArray mixed;
        for (int i = 0; mixed.size() < 1024; ++i)
            mixed += static_cast<char>(i % 256);
        QTest::newRow("short") << QByteArray("08 50 00") << 0 << false;
        QTest::newRow("a receive buffer") << reports << 0 << false;
        QTest::newRow("control bytes and Latin-1") << mixed << 0 << false;
        QTest::newRow("scrolled a little") << reports << 7 << false;
        QTest::newRow("scrolled to the middle") << mixed << 2000 << false;
        QTest::newRow("scrolled to the end") << reports << -1 << false;
        QTest::newRow("current, scrolled") << reports << 300 << true;
    }
    void debuggingRowsLookAsWithTheirWholeTexts() {
        QFETCH(QByteArray, text);
        QFETCH(int, scrolledTo);
        QFETCH(bool, current);
        korvex::DebuggingValueList values;
        korvex::DebuggingValueList whole;
        whole.setItemDelegate(new QStyledItemDelegate(&whole));
        QImage images[2];
        korvex::DebuggingValueList* lists[2] = {&values, &whole};
        for (int i = 0; i < 2; ++i) {
            korvex::DebuggingValueList& list = *lists[i];
            list.resize(145, 69);
            list.setRow(0, "1000");
            list.setRow(1, "0");
            list.setRow(2,
                        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
            if (current)
                list.setCurrentRow(2);
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            settle();
            QScrollBar* bar = list.horizontalScrollBar();
            bar->setValue(scrolledTo < 0 ? bar->maximum() : scrolledTo);
            settle();
            images[i] = list.grab().toImage();
            // Each is grabbed alone, as the active window.
            list.hide();
        }
        QCOMPARE(values.horizontalScrollBar()->value(), whole.horizontalScrollBar()->value());
        QVERIFY(images[0] == images[1]);
    }

    // A row's tooltip is its whole line as shown, as plain text even when it looks like a tag.
    void tooltipShowsTheWholeLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("longer than the row")
            << QByteArray("Received a Canadian Two Dollar Coin, Warning Tube Low, and more words");
        QTest::newRow("control bytes") << QByteArray("08\r 50 \0\x1b end", 13);
        QTest::newRow("looks like a tag") << QByteArray("<b>08 & 50</b>");
    }
    void tooltipShowsTheWholeLine() {
        QFETCH(QByteArray, line);
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, 0));
        model.append(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        settle();
        const QString shown = korvex::displayText(
            std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        const QRect row = view.visualRect(model.index(0, 0));
        QHelpEvent help(QEvent::ToolTip, row.center(), view.viewport()->mapToGlobal(row.center()));
        QCoreApplication::sendEvent(view.viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument document;
        document.setHtml(QToolTip::text());
        QCOMPARE(document.toPlainText(), shown);
        QToolTip::hideText();
    }

    // Ctrl+C copies the selected row's text as shown; without a selection it copies nothing.
    void ctrlCCopiesTheSelectedRow() {
        korvex::EventLogModel model;
        korvex::EventLogView view;
        QVERIFY(showLines(model, view, 5));
        model.append("08 50 00\r\x7f"s);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        view.setCurrentIndex(model.index(5, 0));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("08 50 00\u240D\u2421"));
        // The rows stay as they were.
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(view.currentIndex().row(), 5);
    }

    // Every control picture that displayText() produces gets a real glyph in the font the
    // event log and the debugging list paint their rows with.
    void controlPicturesHaveGlyphs_data() {
        QTest::addColumn<int>("byte");
        for (int byte = 0; byte < 0x20; ++byte)
            QTest::newRow(qPrintable(QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'))))
                << byte;
        QTest::newRow("0x7f") << 0x7F;
    }
    void controlPicturesHaveGlyphs() {
        QFETCH(int, byte);
        const char c = static_cast<char>(byte);
        const QString picture = korvex::displayText(std::string_view(&c, 1));
        QCOMPARE(picture.size(), qsizetype{1});
        QVERIFY(picture.at(0).unicode() >= 0x2400 && picture.at(0).unicode() <= 0x2421);

        QWidget window;
        QFont dialogFont = window.font();
        dialogFont.setPointSizeF(8.25);
        window.setFont(dialogFont);
        auto* log = new ShownEventLogView;
        log->setParent(&window);
        auto* values = new ShownDebuggingValueList;
        values->setParent(&window);
        QStyleOptionViewItem logOption;
        log->initViewItemOption(&logOption);
        QStyleOptionViewItem valuesOption;
        values->initViewItemOption(&valuesOption);
        for (const QFont& font : {logOption.font, valuesOption.font}) {
            QString families;
            QVERIFY2(hasGlyphs(picture, font, families), qPrintable(font.toString()));
            QVERIFY2(font.pointSizeF() == 8.25, qPrintable(font.toString()));
        }
    }
};

QTEST_MAIN(EventLogTest)
#include "event_log_test.moc"
