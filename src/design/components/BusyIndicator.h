#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QVariantAnimation>

namespace quillo {

// A small indeterminate progress indicator: an accent arc turning once a second; it stands still
// while the desktop asks for reduced motion. Read as a busy progress bar. GUI thread.
class BusyIndicator : public M8Control, public M8Accessible
{
public:
    static constexpr double kSide = 16;
    static constexpr int kTurnMs = 1000;

    explicit BusyIndicator(QWidget *parent = nullptr);

    bool isSpinning() const { return m_turn.state() == QAbstractAnimation::Running; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QString accessibleFallbackName() const override;
    void addAccessibleStates(QAccessible::State &state) const override;

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTurning();

    QVariantAnimation m_turn;
};

} // namespace quillo
