#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace korvex {

/// Makes `edit` show `lines`, one a block, changing only the blocks whose text differs and
/// adding or removing blocks at the end: the rest of the text keeps its layout and is not
/// repainted, and the view stays where the operator scrolled it; each changed line is a change
/// of its own. Nothing goes on the undo stack.
void setPlainTextLines(QPlainTextEdit& edit, const QStringList& lines);

} // namespace korvex
