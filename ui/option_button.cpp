/*
 * Makes keyboard focus and selection go together: keyPressEvent only moves the focus, and the
 * focusInEvent of the button that receives it does the click.
 */
#include "ui/option_button.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace korvex {

OptionButton::OptionButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {}

void OptionButton::focusInEvent(QFocusEvent* event) {
    QRadioButton::focusInEvent(event);
    // A button already selected is not clicked again, so its action does not rerun when focus
    // returns.
    if (!isChecked() && event->reason() != Qt::MouseFocusReason)
        click();
}

} // namespace korvex

namespace korvex {

void OptionButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    if (!forward && key != Qt::Key_Up && key != Qt::Key_Left) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    // The focus chain is a ring through every widget of the window; stop when back here.
    for (QWidget* widget = forward ? nextInFocusChain() : previousInFocusChain();
         widget && widget != this;
         widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        auto* option = qobject_cast<OptionButton*>(widget);
        // Disabled, hidden and foreign buttons are passed over.
        if (option && option->parentWidget() == parentWidget() && option->isEnabled() &&
            option->isVisible()) {
            option->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    // Accepted even if no other button was found, so the arrow key does not travel on to the
    // parent.
    event->accept();
}

} // namespace korvex
