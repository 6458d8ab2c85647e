/*
 * Draws a monitor logo pixel by pixel into a palette image, with one set of measures for the large
 * size and one for the small. drawLogo works from back to front through fill and outline, and
 * later parts overwrite earlier ones. The pixels hold indices into colourTable, not colours.
 */
#include "tools/draw-pictures/logo_picture.h"

#include <QColor>
#include <QList>
#include <cmath>
#include <numbers>

namespace korvex::pictures {

namespace {

// The 16 standard colours, and one transparent entry for the ground.
enum Colour : uchar {
    kBlack = 0,
    kDarkGreen = 2,
    kSilver = 7,
    kGrey = 8,
    kGreen = 10,
    kWhite = 15,
    kClear = 16,
};

// The order must match the values of Colour, since a pixel stores only the index: entry 10 is
// bright green for kGreen, entry 16 fully transparent for kClear.
QList<QRgb> colourTable() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
            qRgba(0, 0, 0, 0)};
}

// Both corners are included, so equal left and right give a line one pixel wide. Nothing is
// clipped: the caller keeps the coordinates inside the image.
void fill(QImage& image, int left, int top, int right, int bottom, Colour colour) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            image.setPixel(x, y, colour);
}

void outline(QImage& image, int left, int top, int right, int bottom, Colour colour) {
    fill(image, left, top, right, top, colour);
    fill(image, left, bottom, right, bottom, colour);
    fill(image, left, top, left, bottom, colour);
    fill(image, right, top, right, bottom, colour);
}

} // namespace

QImage drawLogo(int size) {
    QImage image(size, size, QImage::Format_Indexed8);
    image.setColorTable(colourTable());
    image.fill(kClear);
    const bool big = size >= 32;
    const int casingBottom = big ? 24 : 11;
    const int border = big ? 3 : 2;

    // Casing: silver with a white highlight on the top and left, grey shade on the right and
    // bottom, and a black outline; the small one has no room for highlight and shade.
    fill(image, 0, 0, size - 1, casingBottom, kSilver);
    if (big) {
        fill(image, 1, 1, size - 2, 1, kWhite);
        fill(image, 1, 1, 1, casingBottom - 1, kWhite);
        fill(image, size - 2, 1, size - 2, casingBottom - 1, kGrey);
        fill(image, 1, casingBottom - 1, size - 2, casingBottom - 1, kGrey);
    }
    outline(image, 0, 0, size - 1, casingBottom, kBlack);

    // Screen with its grid.
    const int left = border;
    const int top = border;
    const int right = size - 1 - border;
    const int bottom = casingBottom - border;
    fill(image, left, top, right, bottom, kDarkGreen);
    const int spacing = big ? 4 : 3;
    for (int x = left + spacing; x < right; x += spacing)
        fill(image, x, top, x, bottom, kGreen);
    for (int y = top + spacing; y < bottom; y += spacing)
        fill(image, left, y, right, y, kGreen);

    // One period of a sine wave across the screen.
    const double middle = (top + bottom) / 2.0;
    // At size 32 the screen's rows 3 to 21 give a middle of 12 and an amplitude of 8, so the wave
    // stays between rows 4 and 20, one pixel inside the screen.
    const double amplitude = (bottom - top) / 2.0 - 1.0;
    int previous = -1;
    for (int x = left; x <= right; ++x) {
        const double phase = 2.0 * std::numbers::pi * (x - left) / (right - left);
        const int y = static_cast<int>(std::lround(middle - amplitude * std::sin(phase)));
        // Each column is filled from the previous column's row to its own, which keeps the steep
        // parts unbroken; -1 marks the first column, which has no predecessor.
        const int from = previous < 0 ? y : previous;
        fill(image, x, std::min(from, y), x, std::max(from, y), kWhite);
        previous = y;
    }

    // Neck and foot.
    const int neckLeft = size / 2 - (big ? 3 : 2);
    const int neckRight = size / 2 + (big ? 2 : 1);
    fill(image, neckLeft, casingBottom + 1, neckRight, size - (big ? 4 : 3), kGrey);
    const int footTop = size - (big ? 4 : 2);
    fill(image, big ? 6 : 3, footTop, size - (big ? 7 : 4), size - 1, kSilver);
    // At size 16 the foot has only rows 14 and 15, so this outline covers all of its silver.
    outline(image, big ? 6 : 3, footTop, size - (big ? 7 : 4), size - 1, kBlack);
    return image;
}

} // namespace korvex::pictures
