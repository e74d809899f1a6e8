#pragma once

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <algorithm>

// Fonts, colours and small text pieces shared by the restore steps from the folder step on.
// GUI thread.
namespace quillo::StepStyle {

// The card's song folder, and the dash that stands for a value not known.
inline const QString kSongsFolder = QStringLiteral("Songs");
inline const QString kDash = QStringLiteral("\u2014");

inline const M8Theme::Typography &typography()
{
    return Theme::current().m8Typography();
}

inline QColor ink(QColor M8Theme::Palette::*colour)
{
    return Theme::current().m8Palette().*colour;
}

// Monospaced at `base` (9: small, 10: role 1, 11: value face), scaled, whatever the type mode.
inline QFont mono(double base, QFont::Weight weight = QFont::Normal)
{
    return typography().monoFont(base, weight);
}

inline LineText::Style textStyle(std::function<QFont()> font, QColor M8Theme::Palette::*colour,
                                 Qt::TextElideMode elide = Qt::ElideNone)
{
    return {std::move(font), [colour] { return ink(colour); }, elide};
}

inline LineText *smallMono(const QString &text, QColor M8Theme::Palette::*colour)
{
    return new LineText(text, textStyle([] { return mono(9); }, colour));
}

inline LineText *bodyText(const QString &text, QColor M8Theme::Palette::*colour)
{
    return new LineText(text, textStyle([] { return typography().bodyFont(); }, colour));
}

// Small mono in the accent text colour ("single songs", "folder", "N samples").
inline LineText *accentTag(const QString &text)
{
    return new LineText(text,
                        {[] { return mono(9); }, [] { return Theme::current().m8AccentText(); }});
}

inline LineText *displayText(const QString &text)
{
    return new LineText(
        text, textStyle([] { return typography().displayFont(); }, &M8Theme::Palette::ink0));
}

// Wrapping text with centred lines, at most `maxWidth` wide.
inline QLabel *centredText(const QString &text, const QFont &font, const QColor &colour,
                           int maxWidth = 400)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // A wrapping label is laid out at its hint's width: give it the width its lines need.
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    label->setFixedWidth(std::min(maxWidth, widest + 8));
    label->setMinimumHeight(label->heightForWidth(label->width()));
    return label;
}

inline QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

inline QVBoxLayout *column(QWidget *owner, int spacing, int padding)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace quillo::StepStyle
