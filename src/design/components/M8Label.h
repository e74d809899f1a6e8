#pragma once

#include "design/M8Theme.h"
#include "design/components/WrappedText.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <optional>

namespace quillo {

// A section caption: small bold monospaced capitals tracked 1.2, in ink3 unless tinted,
// optionally after a rule ("── "); a long caption wraps. GUI thread.
class M8Label : public WrappedText
{
    Q_OBJECT

public:
    static constexpr double kTracking = 1.2;

    // What is drawn: the rule prefix when asked for, then `text` upper-cased.
    static QString displayed(const QString &text, bool prefix);
    // Bold, monospaced in both type modes, 9 at the medium scale.
    static M8Theme::FontChoice fontChoice(const M8Theme::Typography &typography);
    // fontChoice() of the current theme, tracked 1.2.
    static QFont labelFont();

    explicit M8Label(const QString &text = {}, bool prefix = false,
                     const std::optional<QColor> &tint = std::nullopt, QWidget *parent = nullptr);

    // The caption as given (text() is what is drawn).
    QString caption() const { return m_caption; }
    void setCaption(const QString &text);
    bool hasPrefix() const { return m_prefix; }
    void setPrefix(bool prefix);
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(const std::optional<QColor> &tint);
    // The tint, else ink3.
    QColor color() const;
    // Captions `control` (a field below it): the caption is the control's accessible name.
    void labelFor(QWidget *control);

private:
    QString m_caption;
    QPointer<QWidget> m_control;
    bool m_prefix;
    std::optional<QColor> m_tint;
};

} // namespace quillo
