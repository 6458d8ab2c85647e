#pragma once

#include <QMainWindow>

namespace korvex {

class PicturePanel;

/// `frmLEDjump`, "LEDs and Jumper settings": the LED and jumper picture drawn unscaled from
/// the top-left of a white client area of 610 x 443 whose top-left corner lies at (219, 218)
/// on the screen, below the menu bar File > Close (`mnuFile`, `mnuClose`). Over the picture's
/// bottom edge `Label1` "LED and Jumper Functions" and `Command1` "Close", first in the focus
/// order. Close and File > Close close it; deleted on close; keeps the program running while
/// open.
class LedJumpWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit LedJumpWindow(QWidget* parent = nullptr);

    /// The client area below the menu bar.
    PicturePanel* client() const { return m_client; }

private:
    PicturePanel* m_client;
};

} // namespace korvex
