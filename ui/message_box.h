#pragma once

#include <QMessageBox>
#include <optional>

class QWidget;

namespace korvex {

/// Shows the program's modal message boxes. A test can pre-answer the next box with
/// setNextAnswer(): that box is then not shown, and information() returns the answer at once.
class MessageBox {
public:
    /// Shows a modal box with the information icon, `title`, `text` and an OK button only, and
    /// waits until the operator presses OK or closes it. `text` is plain text; the box shows
    /// each carriage return as a line break.
    static QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                   const QString& text);

    /// The next box is not shown; it answers `answer` instead.
    static void setNextAnswer(QMessageBox::StandardButton answer);

private:
    static std::optional<QMessageBox::StandardButton> s_nextAnswer;
};

} // namespace korvex
