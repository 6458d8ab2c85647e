#pragma once

#include <QGroupBox>

namespace korvex {

/// A frame with a caption drawn on its top line, as a classic group box: the line runs
/// through the middle of the caption's text, which interrupts it near the left corner. The
/// frame's inside starts just below that line, so controls placed near the top stay clear of
/// the border. title() is the caption (and the accessible name).
class CaptionFrame : public QGroupBox {
    Q_OBJECT

public:
    CaptionFrame(const QString& caption, QWidget* parent);

    /// The y of the frame's top line, through the middle of the caption.
    int topLineY() const;
    /// Where the caption is drawn, its margins included; the top line is not drawn there.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvex
