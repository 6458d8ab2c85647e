#pragma once

#include <QRadioButton>

namespace korvex {

/// An option button of the port selection pair. Taking the keyboard focus while not
/// selected selects it and runs its click, as if the operator had clicked it; this covers
/// the arrow keys, Tab while neither button is selected and focus set by the program. Tab
/// lands on the selected button of the pair (QRadioButton's own rule) and runs nothing. A
/// mouse press leaves the click to the release, so a mouse click runs it once. Every arrow
/// key moves the focus through the option buttons that share its parent, in focus order:
/// Down and Right to the next, Up and Left to the previous, wrapping around.
class OptionButton : public QRadioButton {
    Q_OBJECT

public:
    OptionButton(const QString& caption, QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace korvex
