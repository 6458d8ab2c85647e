/*
 * Builds one icon from five embedded PNGs, each registered under its pixel size.
 */
#include "ui/program_icon.h"

namespace korvex {

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 72})
        icon.addFile(QStringLiteral(":/main-window/sphere-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace korvex
