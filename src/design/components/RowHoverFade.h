#pragma once

#include "design/AnimatedValue.h"

#include <QObject>
#include <QString>

namespace quillo {

// The hover looks of the rows of one painted list: the row under the pointer eases in over
// 0.15 s and the row it left eases out from where it stood (a row left before that drops its
// look at once). Both jump while the desktop asks for reduced motion. The list names its rows by
// keys of its own; an empty key is no row. Owned by the list (a QObject child); GUI thread.
class RowHoverFade : public QObject
{
    Q_OBJECT

public:
    explicit RowHoverFade(QObject *parent = nullptr);

    // The row under the pointer; empty for none.
    QString hovered() const { return m_hovered; }
    void setHovered(const QString &key);
    // 0…1: how far the row `key` shows its hover look.
    double level(const QString &key) const;

    AnimatedValue &fadeIn() { return m_in; }
    AnimatedValue &fadeOut() { return m_out; }

Q_SIGNALS:
    // The look of the row `key` moved: repaint it.
    void rowChanged(const QString &key);

private:
    QString m_hovered;
    QString m_left; // the row whose look eases out
    AnimatedValue m_in;
    AnimatedValue m_out;
};

} // namespace quillo
