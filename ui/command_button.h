#pragma once

#include <QPushButton>

namespace korvex {

/// A command button as the operator's windows use it: never a default button, and pressed
/// from the keyboard only while it has the focus, by Space (as every button) and by Return or
/// the keypad's Enter (one press per key press; a held key does not repeat it).
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    CommandButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace korvex
