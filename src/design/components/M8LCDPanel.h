#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

namespace quillo {

// The framed LCD surface: a rounded (6 pt) panel in the LCD ground with a faint pixel grid
// (M8LCDGrid at 40 %), the owner's content inset by the padding at its top, and a 1 pt border
// in front of everything. While running, a 40 pt band in the accent sweeps down it, from just
// above the top to just below the bottom in 1.8 s, again and again; each time the band comes on
// (running turns on, or the panel is shown while running) it starts from the top. GUI thread.
class M8LCDPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kRadius = 6;
    static constexpr double kGridOpacity = 0.4;
    static constexpr double kBandHeight = 40;
    static constexpr double kBandOpacity = 0.35;
    static constexpr int kSweepMs = 1800;

    // Where the band lies for sweep position `scanY` (0 top … 1 bottom) in a panel of `size`.
    static QRectF bandRect(double scanY, QSizeF size);

    explicit M8LCDPanel(QWidget *parent = nullptr);

    double padding() const { return m_padding; }
    void setPadding(double padding);

    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    // The panel takes `content` (and deletes a previous one). It fills the width inside the
    // padding, at the top; its height is what it needs at that width (its height for width, or
    // its size hint), or all there is when it expands vertically.
    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);

    // 0 … 1: where the band is.
    double scanY() const { return m_scanY; }
    QVariantAnimation &sweepAnimation() { return m_sweep; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The padding in whole pixels, on each edge.
    int inset() const;
    // What the content needs at `width`.
    int contentHeight(int width) const;
    void placeContent();
    void startSweep();
    void sweepMoved(double scanY);
    const QPixmap &gridPicture();

    double m_padding = 0;
    bool m_running = false;
    double m_scanY = 0;
    QPointer<QWidget> m_content;
    QWidget *m_border = nullptr;
    QVariantAnimation m_sweep;
    QPixmap m_grid;
    bool m_gridValid = false;
};

} // namespace quillo
