/*
 * Loads the pictures built into the program's resources and checks them as data, without opening a
 * window. One table of rows fixes each picture's exact pixel size, and another sends both logo
 * sizes through a check of their palette.
 */
#include <QImage>
#include <QSet>
#include <QTest>

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void logoColours_data();
    void logoColours();
};

void PicturesTest::sizes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("logo") << ":/pictures/logo-32.png" << QSize(32, 32);
    QTest::newRow("small logo") << ":/pictures/logo-16.png" << QSize(16, 16);
    QTest::newRow("connector") << ":/pictures/connector.png" << QSize(664, 386);
    QTest::newRow("LED and jumper") << ":/pictures/led-jump.png" << QSize(634, 429);
}

void PicturesTest::sizes() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    // A path missing from the resources gives a null image, so this check names the path before
    // the sizes are compared.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
}

void PicturesTest::logoColours_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("logo") << ":/pictures/logo-32.png";
    QTest::newRow("small logo") << ":/pictures/logo-16.png";
}

// At most 16 colours, and the monitor's own: grey casing, dark green screen, bright green grid,
// white wave.
void PicturesTest::logoColours() {
    QFETCH(QString, path);
    // One common format makes alpha and colour read alike however the file stores them. Only fully
    // opaque pixels enter the set, so transparent surroundings and blended edges don't count
    // towards the 16.
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y));
    QVERIFY(colours.count() <= 16);
    for (const QRgb colour :
         {qRgb(192, 192, 192), qRgb(0, 128, 0), qRgb(0, 255, 0), qRgb(255, 255, 255)})
        QVERIFY(colours.contains(colour));
}

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
