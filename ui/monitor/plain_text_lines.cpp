#include "ui/monitor/plain_text_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace korvex {

void setPlainTextLines(QPlainTextEdit& edit, const QStringList& lines) {
    QTextDocument& document = *edit.document();
    document.setUndoRedoEnabled(false);
    // Each line is its own edit, not one block of them: a block would be told (to assistive
    // technology too) as one change from the first changed line to the last.
    QTextCursor cursor(&document);
    // A document always has a block: no lines is one empty line.
    const QStringList wanted = lines.isEmpty() ? QStringList{QString()} : lines;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QTextBlock block = document.findBlockByNumber(static_cast<int>(i));
        if (!block.isValid()) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QLatin1Char('\n') + wanted[i]);
            continue;
        }
        if (block.text() == wanted[i])
            continue;
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(wanted[i]);
    }
    const QTextBlock extra = document.findBlockByNumber(static_cast<int>(wanted.size()));
    if (extra.isValid()) {
        cursor.setPosition(extra.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

} // namespace korvex
