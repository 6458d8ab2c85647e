/*
 * Checks the two help texts as plain strings, then the message boxes that show them, without a
 * user present. An open box blocks its caller, so the test arms a polling timer first; the timer
 * fires while the box is open, records what it holds and presses OK. The last test takes the other
 * route, where an answer is set in advance and no box appears.
 */
#include "ui/help_boxes.h"
#include "ui/help_texts.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const QChar kCr(13);

// What a shown message box held when the test answered it.
struct ShownBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
};

// Waits (bounded) for a modal message box, records it and presses its OK button.
void answerNextBox(ShownBox& shown) {
    auto* poll = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    // Fires about every 10 ms until a message box is the active modal widget or 5 seconds have
    // passed. On timeout `shown` is left untouched, so `seen` stays false and the caller's check
    // fails. `shown` is held by reference and must outlive the polling.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr && clock->elapsed() < 5000)
            return;
        poll->deleteLater();
        delete clock;
        if (box == nullptr)
            return;
        // Recorded before the click, because pressing OK closes the box.
        shown = {true,        box->windowTitle(),     box->text(),
                 box->icon(), box->standardButtons(), box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(10);
}

} // namespace

using ShowBox = std::function<void()>;
Q_DECLARE_METATYPE(ShowBox)

class HelpBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void aboutText();
    void tipsText();
    void boxes_data();
    void boxes();
    void preAnsweredBoxIsNotShown();
};

void HelpBoxesTest::aboutText() {
    const QString text = korvex::aboutText();
    QCOMPARE(text.count(kCr), 5);
    QVERIFY(!text.contains(QChar(10)));
    QVERIFY(text.endsWith(kCr));
    const QStringList lines = text.split(kCr);
    // Five terminated lines split into six parts: the final carriage return leaves an empty string
    // at index 5.
    QCOMPARE(lines.count(), 6);
    QCOMPARE(lines.at(0),
             QStringLiteral(
                 "The MDB Interface is a product developed by Varnholt Telematics Inc. (VTI)"));
    QVERIFY(lines.at(1).contains(QStringLiteral("Patent No.")));
    QCOMPARE(lines.at(2),
             QStringLiteral("This is a RS232 2-line version that does not use DTR/CTS"));
    QCOMPARE(lines.at(3), QStringLiteral("It relies on firmware V1.2 RS-232 2-line"));
    QCOMPARE(lines.at(4), QStringLiteral("Copyright (C) 2026 Varnholt Telematics Inc"));
    QVERIFY(lines.at(5).isEmpty());
}

void HelpBoxesTest::tipsText() {
    const QString text = korvex::tipsText();
    QVERIFY(text.startsWith(QStringLiteral("BRIEF HELP STATEMENTS\r\r")));
    QCOMPARE(text.count(kCr), 3);
    QVERIFY(!text.contains(QChar(10)));
    QVERIFY(text.endsWith(kCr));
    // The parts are the heading, an empty line, this sentence and an empty tail, hence index 2.
    QCOMPARE(text.split(kCr).at(2), QStringLiteral("Written in C++ with Qt 6 Widgets"));
}

void HelpBoxesTest::boxes_data() {
    QTest::addColumn<ShowBox>("showBox");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The lambda is wrapped explicitly because the row value's type has to match the column's.
    QTest::newRow("About") << ShowBox([] { korvex::showAboutBox(); }) << "About the MDB Interface"
                           << korvex::aboutText();
    QTest::newRow("Tips") << ShowBox([] { korvex::showTipsBox(); }) << "Tips on the MDB Interface"
                          << korvex::tipsText();
}

void HelpBoxesTest::boxes() {
    QFETCH(ShowBox, showBox);
    QFETCH(QString, title);
    QFETCH(QString, text);

    ShownBox shown;
    answerNextBox(shown);
    showBox();
    QVERIFY(shown.seen);
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.icon, QMessageBox::Information);
    QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(shown.modal);
    QCOMPARE(shown.text, text);
}

void HelpBoxesTest::preAnsweredBoxIsNotShown() {
    // No poller is armed here, so a box that did open would wait for an answer nobody gives.
    korvex::MessageBox::setNextAnswer(QMessageBox::Ok);
    QCOMPARE(
        korvex::MessageBox::information(nullptr, QStringLiteral("title"), QStringLiteral("text")),
        QMessageBox::Ok);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(HelpBoxesTest)
#include "help_boxes_test.moc"
