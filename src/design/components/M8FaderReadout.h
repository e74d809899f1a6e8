#pragma once

#include "design/M8Control.h"
#include "design/M8Theme.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace quillo {

// The small two-line label beside a fader: a caption over the formatted value. A double-click
// turns the value into a text field; Return applies what was typed, Escape or clicking elsewhere
// throws it away. Typed text is read leniently (parse()) and reaches the owner through
// valueTyped() clamped to the range and on the grid, and only when it differs from the value.
// It never stores the value. Takes all the width it is given. GUI thread.
class M8FaderReadout : public M8Control
{
    Q_OBJECT

public:
    using Format = std::function<QString(double)>;

    static constexpr double kTracking = 1.0;
    // Text that does not fit shrinks down to this much of its size before it is cut.
    static constexpr double kMinimumScale = 0.8;
    static constexpr double kFieldPadding = 2.0;
    static constexpr double kFieldRadius = 4.0;

    // The first number in `text` ("−" and "," read as "-" and "."), put on the multiples of `grid`
    // when it is > 0 (halves away from zero), then clamped to the range. None when the text holds
    // no number.
    static std::optional<double> parse(const QString &text, double lower, double upper,
                                       double grid);
    // Bold monospaced 9, scaled, in both type modes.
    static M8Theme::FontChoice fontChoice(const M8Theme::Typography &typography);

    explicit M8FaderReadout(QWidget *parent = nullptr);
    ~M8FaderReadout() override;

    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    double value() const { return m_value; }
    void setValue(double value);
    // Typed values are clamped to these (lower ≤ upper).
    void setRange(double lower, double upper);
    // Typed values are put on multiples of `grid` when it is > 0.
    void setGrid(double grid);
    // The value's text, also what an entry starts with; plain decimal when not set.
    void setFormat(Format format);
    QString formattedValue() const;
    // Qt::AlignLeading, Qt::AlignHCenter or Qt::AlignTrailing, for both lines; typed text is
    // right-aligned only when trailing.
    void setAlignment(Qt::Alignment alignment);
    // The caption's colour; ink2 when not set.
    void setCaptionTint(std::optional<QColor> tint);
    void setHelp(const QString &help);
    // While the editor's MIDI learn mode is on no entry starts; turning it on ends one.
    void setLearning(bool learning);

    // Double-click: an entry with the formatted value, unless disabled or learning.
    void startEntry();
    bool isTyping() const { return m_typing; }
    QLineEdit *field() const { return m_field; }

    // The value line's rectangle (also the field's), in widget coordinates.
    QRectF valueLineRect() const;

Q_SIGNALS:
    void valueTyped(double value);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void themeChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFont textFont() const;
    double lineHeight() const;
    void submit();
    void cancel();
    void endEntry();
    void styleField();
    void updateAccessibleName();

    QLineEdit *m_field;
    QString m_caption;
    double m_value = 0.0;
    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_grid = 0.0;
    Format m_format;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    std::optional<QColor> m_captionTint;
    bool m_learning = false;
    bool m_typing = false;
};

} // namespace quillo
