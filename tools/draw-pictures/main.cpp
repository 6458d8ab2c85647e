// Draws the pictures of ui/pictures/ into the folder given on the command line.

#include "tools/draw-pictures/connector_picture.h"
#include "tools/draw-pictures/led_jump_picture.h"
#include "tools/draw-pictures/logo_picture.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

// Draws all pictures in memory first and then saves them in table order, stopping at the first
// failure, so files saved earlier stay written. Exit status 2 means wrong arguments, 1 a failed
// write.
int main(int argc, char* argv[]) {
    // The application object must exist before any picture is drawn, since QPainter needs it to
    // render text.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvex-draw-pictures OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    using namespace korvex::pictures;
    const std::pair<const char*, QImage> pictures[] = {
        {"logo-32.png", drawLogo(32)},
        {"logo-16.png", drawLogo(16)},
        {"connector.png", drawConnectorPicture()},
        {"led-jump.png", drawLedJumpPicture()},
    };
    for (const auto& [name, image] : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        if (!image.save(path)) {
            std::fprintf(stderr, "korvex-draw-pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
