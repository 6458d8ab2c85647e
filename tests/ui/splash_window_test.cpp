/*
 * Checks how the splash is built and how it reacts to synthetic key and mouse events. The tests
 * that need a window get it from korvex::showSplash(), which hands back the open splash if there
 * is one, so cleanup() must close and delete it before the next data row. Closing is observed
 * through a QPointer that turns null, which happens only once the deferred deletion has run. The
 * version formatting test calls a plain function and opens no window.
 */
#include "ui/bare_click_frame.h"
#include "ui/program_version.h"
#include "ui/secondary_windows.h"
#include "ui/splash_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

using korvex::SplashWindow;

namespace {

// How a label's stored rectangle is kept: as it is, or fitted to the text keeping the edge the
// text is aligned to.
enum class Fit { Stored, KeepLeft, KeepRight };

// A window with WA_DeleteOnClose is deleted through a posted DeferredDelete event, and these tests
// run no event loop that would deliver it. Sending those events here, for all receivers, makes a
// closed splash disappear at once. Without this step a QPointer to a closed splash would still be
// set and the closing checks would fail.
void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Lets a Fit travel through the data table, which stores its values as QVariant. It has to stand
// at global scope, and before addColumn<Fit>() and QFETCH use the type.
Q_DECLARE_METATYPE(Fit)

class SplashWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after each test function and, for tests with data, after
    // each row.
    void cleanup();
    void window();
    // A slot ending in _data fills the table for the slot of the same name without the ending; the
    // two are paired by name alone, so rename them together.
    void labels_data();
    void labels();
    void versionLine_data();
    void versionLine();
    void keys_data();
    void keys();
    void clicks_data();
    void clicks();
    void shownAtMostOnce();
};

void SplashWindowTest::cleanup() {
    // The loop walks a copy of the window list. Closing a delete-on-close window only schedules
    // its deletion, so the pointers still ahead in the list stay valid until processDeletes().
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    processDeletes();
}

void SplashWindowTest::window() {
    SplashWindow* splash = korvex::showSplash();
    QCOMPARE(splash->objectName(), QStringLiteral("frmSplash"));
    QVERIFY(splash->isWindow());
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash->size(), QSize(492, 283));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(splash->minimumSize(), splash->maximumSize());
    QVERIFY(splash->testAttribute(Qt::WA_DeleteOnClose));
    // With this attribute the splash counts as an open window when Qt decides whether the last one
    // has closed.
    QVERIFY(splash->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(splash->frameShadow(), QFrame::Raised);

    // The available area leaves out panels and task bars. One pixel of tolerance covers integer
    // rounding: in an area 801 wide starting at 0 the centre is 400, while a window 492 wide
    // placed at (801 - 492) / 2 = 154 has its centre at 154 + 245 = 399.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(splash->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(splash->geometry().center().y() - area.center().y()) <= 1);

    const QList<QSize> iconSizes = splash->windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(16, 16)));
    QVERIFY(iconSizes.contains(QSize(32, 32)));

    auto* frame = splash->findChild<korvex::BareClickFrame*>(QStringLiteral("Frame1"));
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->parentWidget(), splash);
    // The position is relative to the splash. It leaves strips of 10 pixels at the left and right,
    // 4 at the top and 283 - 274 = 9 at the bottom, and the margin rows of clicks_data() aim at
    // these strips.
    QCOMPARE(frame->geometry(), QRect(10, 4, 472, 270));

    auto* logo = splash->findChild<QLabel*>(QStringLiteral("imgLogo"));
    QVERIFY(logo != nullptr);
    QCOMPARE(logo->parentWidget(), frame);
    QCOMPARE(logo->geometry(), QRect(24, 53, 121, 159));
    QVERIFY(logo->hasScaledContents());
    // The label stretches its picture when painting, so the pixmap keeps its own 32 x 32 size
    // although the label measures 121 x 159.
    QCOMPARE(logo->pixmap().size(), QSize(32, 32));
}

void SplashWindowTest::labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<Fit>("fit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<Qt::Alignment>("horizontal");

    QTest::newRow("company product line, two spaces after the name")
        << "lblCompanyProduct" << QRect(157, 47, 206, 16) << Fit::KeepLeft
        << "The KORVEX  companion software:" << 9.75 << false << true
        << Qt::Alignment(Qt::AlignLeft);
    QTest::newRow("product name set at load")
        << "lblProductName" << QRect(184, 80, 169, 59) << Fit::KeepLeft << "KORVEX" << 32.25 << true
        << false << Qt::Alignment(Qt::AlignLeft);
    // The right edge that must survive the fitting is 223 + 234 - 1 = 456, the same as that of the
    // version label below: 398 + 59 - 1 = 456.
    QTest::newRow("platform") << "lblPlatform" << QRect(223, 156, 234, 24) << Fit::KeepRight
                              << "Windows 2000/XP/2003" << 15.75 << true << false
                              << Qt::Alignment(Qt::AlignRight);
    // The expected text comes from the shared macro, so this row follows a change of version,
    // while versionLine_data() pins the format with literal numbers.
    QTest::newRow("version: three numbers, not four, no padding")
        << "lblVersion" << QRect(398, 180, 59, 19) << Fit::KeepRight << KORVEX_SPLASH_VERSION
        << 12.0 << true << false << Qt::Alignment(Qt::AlignRight);
    QTest::newRow("copyright") << "lblCopyright" << QRect(352, 204, 113, 17) << Fit::Stored
                               << "Copyright (C) 2026" << 8.25 << false << false
                               << Qt::Alignment(Qt::AlignRight);
    QTest::newRow("company") << "lblCompany" << QRect(304, 218, 161, 17) << Fit::Stored
                             << "Varnholt Telematics Inc" << 8.25 << false << false
                             << Qt::Alignment(Qt::AlignRight);
    QTest::newRow("rights notice with patent pending")
        << "lblWarning" << QRect(10, 244, 457, 13) << Fit::Stored
        << "All rights reserved. Copying or distributing this program is prohibited. Patent "
           "pending."
        << 8.25 << false << true << Qt::Alignment(Qt::AlignLeft);
}

void SplashWindowTest::labels() {
    QFETCH(QString, name);
    QFETCH(QRect, stored);
    QFETCH(Fit, fit);
    QFETCH(QString, text);
    QFETCH(qreal, pointSize);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(Qt::Alignment, horizontal);

    SplashWindow* splash = korvex::showSplash();
    auto* label = splash->findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QCOMPARE(label->parentWidget()->objectName(), QStringLiteral("Frame1"));
    QCOMPARE(label->text(), text);
    // The label's alignment also holds vertical flags, which have to be masked out before
    // comparing.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, horizontal);
    // QFont::family() gives the family that was asked for, not the one the system found, so this
    // passes even where Arial is not installed. The text widths below do depend on the font really
    // used.
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    QCOMPARE(label->font().pointSizeF(), pointSize);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->font().italic(), italic);

    const QRect place = label->geometry();
    switch (fit) {
    case Fit::Stored:
        QCOMPARE(place, stored);
        // A label that keeps its stored width must not cut its text off.
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= place.width(),
                 qPrintable(QStringLiteral("text is %1 px wide")
                                .arg(label->fontMetrics().horizontalAdvance(text))));
        break;
    // The fitted size depends on the installed font, so it is compared with the label's own size
    // hint and only the anchored corner with a fixed number.
    case Fit::KeepLeft:
        QCOMPARE(place.topLeft(), stored.topLeft());
        QCOMPARE(place.size(), label->sizeHint());
        break;
    case Fit::KeepRight:
        QCOMPARE(place.top(), stored.top());
        // QRect::right() is left + width - 1, so a narrower label has to move its left edge to the
        // right by as much as it shrank.
        QCOMPARE(place.right(), stored.right());
        QCOMPARE(place.size(), label->sizeHint());
        break;
    }
}

void SplashWindowTest::versionLine_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("line");
    QTest::newRow("this program") << 3 << 1 << 31 << "Version 3.1.31";
    QTest::newRow("the next build") << 3 << 1 << 32 << "Version 3.1.32";
    QTest::newRow("zeros stay single digits") << 0 << 0 << 0 << "Version 0.0.0";
    QTest::newRow("multi-digit numbers unpadded") << 10 << 205 << 7 << "Version 10.205.7";
}

void SplashWindowTest::versionLine() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, line);
    QCOMPARE(korvex::versionLine(major, minor, revision), line);
}

void SplashWindowTest::keys_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // The text the X server's key press carries with it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closes");
    // A default-constructed flag set is empty, meaning no modifier is held.
    const Qt::KeyboardModifiers none;
    QTest::newRow("letter") << Qt::Key_A << none << "a" << true;
    QTest::newRow("capital letter")
        << Qt::Key_Q << Qt::KeyboardModifiers(Qt::ShiftModifier) << "Q" << true;
    QTest::newRow("digit") << Qt::Key_7 << none << "7" << true;
    QTest::newRow("space") << Qt::Key_Space << none << " " << true;
    QTest::newRow("Enter") << Qt::Key_Return << none << "\r" << true;
    // Esc, Enter, Backspace and Tab carry control characters and still close the splash, so
    // printable text cannot be the condition.
    QTest::newRow("Esc") << Qt::Key_Escape << none << "\x1b" << true;
    QTest::newRow("Backspace") << Qt::Key_Backspace << none << "\b" << true;
    // Qt may use Tab to move the focus before keyPressEvent() sees it, so Tab needs a row of its
    // own.
    QTest::newRow("Tab") << Qt::Key_Tab << none << "\t" << true;
    QTest::newRow("left arrow") << Qt::Key_Left << none << "" << false;
    QTest::newRow("down arrow") << Qt::Key_Down << none << "" << false;
    QTest::newRow("F1") << Qt::Key_F1 << none << "" << false;
    QTest::newRow("F10") << Qt::Key_F10 << none << "" << false;
    QTest::newRow("Home") << Qt::Key_Home << none << "" << false;
    // Delete carries text too, yet must leave the splash open. A check for non-empty text alone
    // would fail this row and the keypad one.
    QTest::newRow("Delete") << Qt::Key_Delete << none << "\x7f" << false;
    QTest::newRow("keypad Delete")
        << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::KeypadModifier) << "\x7f" << false;
    QTest::newRow("Insert") << Qt::Key_Insert << none << "" << false;
    QTest::newRow("Shift alone") << Qt::Key_Shift << none << "" << false;
    QTest::newRow("Ctrl alone") << Qt::Key_Control << none << "" << false;
}

void SplashWindowTest::keys() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, closes);

    QPointer<SplashWindow> splash = korvex::showSplash();
    // sendKeyEvent() takes the text explicitly, so each row decides both key code and text. The
    // event goes straight to the widget, which need not be the active window.
    QTest::sendKeyEvent(QTest::Press, splash.data(), key, text, modifiers);
    // The press may already have destroyed the window, and the release must not be sent to a null
    // widget.
    if (splash)
        QTest::sendKeyEvent(QTest::Release, splash.data(), key, text, modifiers);
    processDeletes();
    QCOMPARE(splash.isNull(), closes);
}

// Points are relative to the named target, not to the splash.
void SplashWindowTest::clicks_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("closes");
    QTest::newRow("bare frame, top") << "Frame1" << QPoint(300, 20) << Qt::LeftButton << true;
    // The logo starts at x = 24 inside the frame, so x = 10 is still bare frame.
    QTest::newRow("bare frame, beside the logo")
        << "Frame1" << QPoint(10, 130) << Qt::LeftButton << true;
    QTest::newRow("bare frame, right button")
        << "Frame1" << QPoint(300, 20) << Qt::RightButton << false;
    // A plain QLabel ignores mouse presses and Qt then offers them to the parent, so these rows
    // check that a click passed up from a child does not count as one on the bare frame.
    QTest::newRow("logo") << "imgLogo" << QPoint(60, 80) << Qt::LeftButton << false;
    QTest::newRow("product name") << "lblProductName" << QPoint(10, 10) << Qt::LeftButton << false;
    QTest::newRow("version") << "lblVersion" << QPoint(5, 5) << Qt::LeftButton << false;
    QTest::newRow("rights notice") << "lblWarning" << QPoint(100, 6) << Qt::LeftButton << false;
    // The text is right-aligned in a label 113 pixels wide, so x = 2 hits its empty left part,
    // which still belongs to the label.
    QTest::newRow("copyright, beside its text")
        << "lblCopyright" << QPoint(2, 8) << Qt::LeftButton << false;
    QTest::newRow("margin outside the frame")
        << "frmSplash" << QPoint(4, 140) << Qt::LeftButton << false;
    QTest::newRow("margin below the frame")
        << "frmSplash" << QPoint(240, 279) << Qt::LeftButton << false;
}

void SplashWindowTest::clicks() {
    QFETCH(QString, target);
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, closes);

    QPointer<SplashWindow> splash = korvex::showSplash();
    // findChild() searches only below the splash, so the splash itself has to be matched by name
    // first.
    QWidget* widget =
        target == splash->objectName() ? splash.data() : splash->findChild<QWidget*>(target);
    QVERIFY(widget != nullptr);
    // Fitted labels change size with the font, so the point is checked to lie inside the target,
    // and then that no other widget covers it. childAt() returns null where only the splash itself
    // lies.
    QVERIFY(widget->rect().contains(point));
    QCOMPARE(splash->childAt(widget->mapTo(splash.data(), point)),
             widget == splash.data() ? nullptr : widget);
    QTest::mouseClick(widget, button, {}, point);
    processDeletes();
    QCOMPARE(splash.isNull(), closes);
}

void SplashWindowTest::shownAtMostOnce() {
    QPointer<SplashWindow> first = korvex::showSplash();
    QCOMPARE(korvex::showSplash(), first.data());
    // This count relies on cleanup() having really deleted the windows of earlier tests.
    QCOMPARE(QApplication::topLevelWidgets().count(), 1);

    first->close();
    processDeletes();
    QVERIFY(first.isNull());
    // The first splash is gone by now, so this call has to build a new one instead of returning
    // the old pointer.
    SplashWindow* second = korvex::showSplash();
    QVERIFY(second->isVisible());
    QCOMPARE(second->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
             QStringLiteral(KORVEX_SPLASH_VERSION));
}

QTEST_MAIN(SplashWindowTest)
#include "splash_window_test.moc"
