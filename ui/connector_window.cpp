/*
 * Sets up a picture window entirely in its constructor; its one button closes the window, which
 * also deletes it.
 */
#include "ui/connector_window.h"

#include "ui/command_button.h"
#include "ui/widget_accessible.h"

namespace korvex {

ConnectorWindow::ConnectorWindow(QWidget* parent)
    : PicturePanel(QPixmap(QStringLiteral(":/pictures/connector.png")), parent) {
    installWidgetAccessibility();
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("frmConnector"));
    setWindowTitle(QStringLiteral("Connector Information"));
    // Closing frees the object, so create it with new and keep no plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose);
    resize(664, 384);

    auto* close = new CommandButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setGeometry(480, 320, 137, 49);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

} // namespace korvex
