/*
 * Updates an edit's text block by block, inside one edit block so that the document reports the
 * changes together.
 */
#include "plain_text_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace korvex {

void setPlainTextLines(QPlainTextEdit& edit, const QStringList& lines) {
    QTextDocument& document = *edit.document();
    // Turning undo off also clears the existing undo history, and it stays off afterwards.
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // An empty document has one empty block: the first line goes into it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextBlock block = document.findBlockByNumber(static_cast<int>(i));
        if (!block.isValid()) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QLatin1Char('\n') + lines[i]);
            continue;
        }
        if (block.text() == lines[i])
            continue;
        cursor.setPosition(block.position());
        // A block's length includes its separator: "abc" has length 4, so 3 characters are
        // selected and the line break survives.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(lines[i]);
    }
    const QTextBlock extra =
        document.findBlockByNumber(static_cast<int>(std::max<qsizetype>(1, lines.size())));
    if (extra.isValid()) {
        // Starts at the separator before the first surplus block, otherwise an empty line would
        // remain.
        cursor.setPosition(extra.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

} // namespace korvex
