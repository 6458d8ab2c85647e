/*
 * Builds the LED and jumper window entirely in its constructor. The picture panel becomes the
 * central widget, and the button and caption are its children, so they are drawn over the picture.
 * The menu item and the button both end in QWidget::close().
 */
#include "ui/led_jump_window.h"

#include "ui/command_button.h"
#include "ui/picture_panel.h"

#include <QLabel>
#include <QMenuBar>

namespace korvex {

namespace {

constexpr QPoint kClientPlace(219, 218);
constexpr QSize kClientSize(610, 443);

} // namespace

LedJumpWindow::LedJumpWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmLEDjump"));
    setWindowTitle(QStringLiteral("LEDs and Jumper settings"));
    // Closing deletes the window, so it must be created with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* closeItem = file->addAction(QStringLiteral("&Close"));
    closeItem->setObjectName(QStringLiteral("mnuClose"));
    connect(closeItem, &QAction::triggered, this, &QWidget::close);

    m_client = new PicturePanel(QPixmap(QStringLiteral(":/pictures/led-jump.png")), this);
    // The pictures stand on white; the caption on it is black, whatever the desktop's colours.
    QPalette white = m_client->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    // The caption, created later as a child of the panel, inherits its black text from this
    // palette.
    m_client->setPalette(white);
    setCentralWidget(m_client);

    auto* close = new CommandButton(QStringLiteral("Close"), m_client);
    close->setObjectName(QStringLiteral("Command1"));
    close->setGeometry(472, 408, 105, 33);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* caption = new QLabel(QStringLiteral("LED and Jumper Functions"), m_client);
    caption->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(24);
    caption->setFont(font);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    caption->setGeometry(16, 408, 425, 41);

    // The stored place is that of the client area, below the menu bar.
    const int menuHeight = menuBar()->sizeHint().height();
    // The window starts higher and is taller by the menu bar's height: a 22-pixel bar gives y 196
    // and height 465, so the client area still starts at y 218.
    setGeometry(kClientPlace.x(), kClientPlace.y() - menuHeight, kClientSize.width(),
                kClientSize.height() + menuHeight);
}

} // namespace korvex
