#pragma once

#include "design/components/OverhangContainer.h"

#include <QString>

class QVBoxLayout;

namespace quillo {

// A titled section of a settings page: an accent square and the title in heavy monospaced
// capitals, underlined by a rule as wide as the header, then the content widgets 18 apart.
// GUI thread.
class M8SettingsSection : public OverhangContainer
{
    Q_OBJECT

public:
    static constexpr double kSquare = 10.0;
    static constexpr double kHeaderSpacing = 10.0;
    static constexpr double kRuleGap = 10.0;
    static constexpr double kBodyTop = 14.0;
    static constexpr double kContentSpacing = 18.0;
    static constexpr double kBottom = 32.0;
    static constexpr double kTitleTracking = 1.5;

    // Where the header's parts go, from the top left of the header.
    struct HeaderLayout {
        QRectF square;
        QPointF titleOrigin; // the start of the title's baseline
        QRectF rule;
        QSizeF size; // the header with its 10 below
    };

    explicit M8SettingsSection(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // Adds a content widget below the last one (the section takes ownership).
    void addWidget(QWidget *content);

    static HeaderLayout headerLayout(double titleWidth, double ascent, double descent);
    // Heavy monospaced, 13 scaled, tracked 1.5.
    static QFont titleFont();
    QWidget *header() const { return m_header; }

private:
    class Header;

    QString m_title;
    QWidget *m_header;
    QVBoxLayout *m_body;
};

// Adds `child` to a leading-aligned column: a widget that can grow takes the full width, any
// other keeps its own width at the leading edge.
void addLeadingAligned(QVBoxLayout *column, QWidget *child);

} // namespace quillo
