#pragma once

#include <QPushButton>
#include <QStringList>

namespace korvex {

/// A command button whose caption wraps at spaces onto further lines, centred, clipped to
/// the button. text() holds the whole caption, so the accessible name is the caption. Never
/// a default button.
class WrappingButton : public QPushButton {
    Q_OBJECT

public:
    WrappingButton(const QString& caption, QWidget* parent);

    /// The caption's lines as painted in the current size and font.
    QStringList captionLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect captionRect() const;
};

} // namespace korvex
