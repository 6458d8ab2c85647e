#pragma once

#include <QFrame>

class QLabel;

namespace korvex {

class BareClickFrame;

/// `frmSplash`: the greeting window shown at start. No title bar, a raised dialog frame, no
/// task-bar entry, centred on the screen, client area 492 x 283. Its load step (the
/// constructor) sets `lblVersion` to the version line, then `lblProductName` to the program
/// title. It stays until the operator closes it: a key press that produces a character while
/// it is active, or a click on the bare `Frame1`. It is deleted on close and, while open,
/// keeps the program running.
class SplashWindow : public QFrame {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    QLabel* addLabel(const char* name, const QRect& place, Qt::Alignment alignment, qreal pointSize,
                     bool bold, bool italic);

    BareClickFrame* m_frame;
};

} // namespace korvex
