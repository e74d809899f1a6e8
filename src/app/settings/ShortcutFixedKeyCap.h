#pragma once

#include "design/M8Control.h"

#include <QString>

namespace quillo {

// The cap of a key the user cannot change (another action's key, a gesture, a plain key): the
// label in the key cell's cap, without hover, glow or click. GUI thread.
class ShortcutFixedKeyCap : public M8Control
{
    Q_OBJECT

public:
    ShortcutFixedKeyCap(const QString &label, bool matched, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setState(const QString &label, bool matched);
    bool isMatched() const { return m_matched; }
    // accentText when matched, else ink0 (also for "—").
    QColor textColour() const;
    // accent when matched, else border0.
    QColor borderColour() const;

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    QString m_label;
    bool m_matched;
};

// The lock after the caps of a line whose keys are the same in every preset; when not shown
// it keeps its 12 width so the caps of all lines end at the same place. GUI thread.
class ShortcutLockMarker : public M8Control
{
public:
    static constexpr double kWidth = 12;
    static constexpr double kSymbolSize = 9;

    explicit ShortcutLockMarker(bool shown, QWidget *parent = nullptr);

    bool isShown() const { return m_shown; }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    bool m_shown;
};

} // namespace quillo
