#include "ui/message_box.h"

namespace korvex {

std::optional<QMessageBox::StandardButton> MessageBox::s_nextAnswer;

namespace {

// The box's label drops a carriage return that no line feed follows, so the lines would run
// together; only the shown copy is changed, the text itself keeps its carriage returns.
QString displayedText(QString text) {
    return text.replace(QChar(13), QChar(10));
}

} // namespace

QMessageBox::StandardButton MessageBox::information(QWidget* parent, const QString& title,
                                                    const QString& text) {
    if (s_nextAnswer) {
        const QMessageBox::StandardButton answer = *s_nextAnswer;
        s_nextAnswer.reset();
        return answer;
    }
    QMessageBox box(QMessageBox::Information, title, displayedText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    s_nextAnswer = answer;
}

} // namespace korvex
