#pragma once

#include "ui/command_button.h"

#include <QStringList>

namespace korvex {

/// A command button whose caption wraps at spaces onto further lines, centred, clipped to
/// the button. text() holds the whole caption, so the accessible name is the caption. Keys
/// as CommandButton.
class WrappingButton : public CommandButton {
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
