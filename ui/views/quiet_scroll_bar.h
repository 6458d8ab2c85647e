#pragma once

#include <QImage>
#include <QRect>
#include <QScrollBar>

#include <optional>

namespace korvex {

/// A scroll bar for a list that reports keep growing. It repaints only when what it draws
/// changes: the slider's place and size, the ends reached, the enabled state. A range change
/// by itself repaints nothing: past a few hundred rows the slider is at its smallest and one
/// row more moves no pixel (with the slider at the top, such a change is not even measured). When
/// only the slider moves, only its old and new places are repainted; when those are taller than
/// kBandRows, they are drawn band by band into an image at once and the repaint puts that image on
/// the bar in one blit: Qt's raster engine hands any fill of more than about 96 scan lines to its
/// thread pool, which would wake the pool's threads whenever a tall slider moves.
class QuietScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    /// Sets the range and then the value as one change: the look in between (a longer range
    /// with the value not yet at its end) is never painted.
    void setRangeAndValue(int minimum, int maximum, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect slider;
        bool enabled = false;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    /// Draws `rect` of the bar into m_bands, band by band.
    void drawBands(const QRect& rect);

    static constexpr int kBandRows = 64;

    /// What the last paint showed; none before the first.
    std::optional<Look> m_painted;
    int m_paintedMaximum = 0;
    /// Within setRangeAndValue: changes are held, and whether any came.
    bool m_holding = false;
    bool m_held = false;
    /// The slider's places drawn ahead for the next repaint, and where they go.
    QImage m_bands;
    QRect m_bandsRect;
    /// Set while drawBands() draws one band.
    bool m_inBand = false;
};

} // namespace korvex
