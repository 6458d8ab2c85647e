#pragma once

#include "ui/picture_panel.h"

namespace korvex {

/// `frmConnector`, "Connector Information": the connector picture drawn unscaled from the
/// top-left of a sizable window (client area 664 x 384, default background) placed where the
/// window manager puts new windows, and `Command1` "Close", the only control in the focus
/// order. Deleted on close; keeps the program running while open.
class ConnectorWindow : public PicturePanel {
    Q_OBJECT

public:
    explicit ConnectorWindow(QWidget* parent = nullptr);
};

} // namespace korvex
