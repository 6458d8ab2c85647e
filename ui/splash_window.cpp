/*
 * Builds a frameless window of fixed size from labels at fixed places, centres it on the primary
 * screen, and closes it on a click reported by its inner frame or on a key that types a character.
 * Closing also deletes it, so a pointer to it must not be used after that unless it is guarded.
 */
#include "ui/splash_window.h"

#include "ui/bare_click_frame.h"
#include "ui/help_texts.h"
#include "ui/program_version.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace korvex {

namespace {

constexpr QSize kClientSize(492, 283);

// A label that fits its text keeps the edge its text is aligned to.
void fitToText(QLabel& label) {
    // Read before adjustSize changes it. QRect::right() is left + width - 1, hence the + 1 below:
    // a place from 223, 234 wide, has right 456; a label shrunk to 200 moves to 257 and still ends
    // at 457.
    const QRect designed = label.geometry();
    label.adjustSize();
    if (label.alignment() & Qt::AlignRight)
        label.move(designed.right() - label.width() + 1, designed.top());
    else
        label.move(designed.topLeft());
}

} // namespace

SplashWindow::SplashWindow(QWidget* parent)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Kept explicitly so that the splash holds the program open whatever its flags.
    setAttribute(Qt::WA_QuitOnClose);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setFixedSize(kClientSize);

    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/logo-16.png"));
    icon.addFile(QStringLiteral(":/pictures/logo-32.png"));
    setWindowIcon(icon);

    m_frame = new BareClickFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_frame->setGeometry(10, 4, 472, 270);
    connect(m_frame, &BareClickFrame::bareClicked, this, &QWidget::close);

    auto* logo = new QLabel(m_frame);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setGeometry(24, 53, 121, 159);
    // Stretches the picture to the label's 121 by 159, whatever its own proportions.
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(QStringLiteral(":/pictures/logo-32.png")));

    constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
    constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;
    QLabel* companyProduct =
        addLabel("lblCompanyProduct", {157, 47, 206, 16}, kLeft, 9.75, false, true);
    QLabel* productName = addLabel("lblProductName", {184, 80, 169, 59}, kLeft, 32.25, true, false);
    QLabel* platform = addLabel("lblPlatform", {223, 156, 234, 24}, kRight, 15.75, true, false);
    QLabel* version = addLabel("lblVersion", {398, 180, 59, 19}, kRight, 12, true, false);
    QLabel* copyright = addLabel("lblCopyright", {352, 204, 113, 17}, kRight, 8.25, false, false);
    QLabel* company = addLabel("lblCompany", {304, 218, 161, 17}, kRight, 8.25, false, false);
    QLabel* warning = addLabel("lblWarning", {10, 244, 457, 13}, kLeft, 8.25, false, true);

    // The text has to be set before fitToText, which measures it in the font addLabel gave the
    // label.
    companyProduct->setText(QStringLiteral("The KORVEX  companion software:"));
    fitToText(*companyProduct);
    platform->setText(QStringLiteral("Windows 2000/XP/2003"));
    fitToText(*platform);
    copyright->setText(QString::fromLatin1(kCopyrightYear));
    company->setText(QString::fromLatin1(kCompanyName));
    warning->setText(QString::fromLatin1(kRightsNotice));

    // The load step.
    version->setText(programVersionLine());
    fitToText(*version);
    productName->setText(QString::fromLatin1(kProgramTitle));
    fitToText(*productName);

    // Without a screen the position is left to the window system. On an available area of 1920 by
    // 1040 at the origin, the centre (959, 519) less (246, 141) puts the top left at (713, 378).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientSize.width() / 2, kClientSize.height() / 2));
    }
}

// `place` is in m_frame's coordinates, so the frame must exist first: a label at (10, 244) lies at
// (20, 248) in the window.
QLabel* SplashWindow::addLabel(const char* name, const QRect& place, Qt::Alignment alignment,
                               qreal pointSize, bool bold, bool italic) {
    auto* label = new QLabel(m_frame);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}

// Key presses reach the window before any control; only those that produce a character close
// it, so arrows, function keys and lone modifiers do nothing. Delete and Insert type nothing
// either, though X gives Delete the text DEL.
bool SplashWindow::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool typesNothing = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Insert;
        if (!typesNothing && !key->text().isEmpty()) {
            // Deletion on close is deferred to the event loop, so the object still exists for the
            // return. True marks the key as handled, and the base class does not see it.
            close();
            return true;
        }
    }
    return QFrame::event(event);
}

} // namespace korvex
