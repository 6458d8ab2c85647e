// Draws the main window's icon, a glossy blue sphere on a transparent ground, at every size
// the window uses: draw-icon OUTPUT_DIR writes sphere-16.png ... sphere-72.png there.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

QImage drawSphere(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ball(0.5, 0.5, size - 1.0, size - 1.0);

    // Body: lit from the upper left, deep blue at the rim.
    QRadialGradient body(ball.center(), ball.width() / 2,
                         ball.center() - QPointF(size * 0.18, size * 0.2));
    body.setColorAt(0.0, QColor(0x8c, 0xc8, 0xff));
    body.setColorAt(0.45, QColor(0x1f, 0x6f, 0xe0));
    body.setColorAt(0.85, QColor(0x0a, 0x2f, 0x8a));
    body.setColorAt(1.0, QColor(0x06, 0x1c, 0x5c));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawEllipse(ball);

    // Gloss: a soft white highlight in the upper half.
    const QRectF gloss(size * 0.2, size * 0.07, size * 0.6, size * 0.42);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, 230));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(shine);
    painter.drawEllipse(gloss);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-icon OUTPUT_DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 32, 48, 64, 72}) {
        const QString path = dir.filePath(QStringLiteral("sphere-%1.png").arg(size));
        if (!drawSphere(size).save(path)) {
            std::fprintf(stderr, "draw-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
