#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace quillo {

// The title in a chip preview's LCD panel: monospaced heavy text at 13 on the type scale (in
// both type modes), in the accent text colour with its glow, on at most two lines and cut in
// the middle beyond them. Its height follows its width. GUI thread.
class ChipPreviewTitle : public M8Control, public M8Accessible
{
public:
    static constexpr double kBaseSize = 13;
    static constexpr int kMaxLines = 2;

    explicit ChipPreviewTitle(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    static QFont titleFont();
    // `text` wrapped at word boundaries to `width` in `font`: all its lines when they are at
    // most kMaxLines, else the first line and the rest cut in the middle to fit one line.
    static QStringList lines(const QString &text, const QFont &font, double width);
    // The lines at the current width.
    QStringList shownLines() const { return lines(m_text, titleFont(), bounds().width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_text; }

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    QString m_text;
};

} // namespace quillo
