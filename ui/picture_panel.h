#pragma once

#include <QPixmap>
#include <QWidget>

namespace korvex {

/// A widget that draws a picture unscaled from its top-left corner over its background
/// colour: a larger widget shows the background to the right and below, a smaller one cuts
/// the picture off.
class PicturePanel : public QWidget {
    Q_OBJECT

public:
    explicit PicturePanel(const QPixmap& picture, QWidget* parent = nullptr);

    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace korvex
