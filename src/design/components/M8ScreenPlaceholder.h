#pragma once

#include "design/M8Accessible.h"

#include <QString>
#include <QWidget>

namespace quillo {

// A tab screen that is not built yet: the screen's name and a detail line, centred on bg0 in
// the current theme. Screens derive from it and keep the models they are given. Assistive
// technology reads the name as the element's name and the detail as its text, and hears of
// each new detail. GUI thread.
class M8ScreenPlaceholder : public QWidget, public M8Accessible
{
public:
    explicit M8ScreenPlaceholder(QString title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }
    void setDetail(const QString &detail);

    QSize sizeHint() const override { return {640, 400}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_title; }
    QString accessibleValueText() const override { return m_detail; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_detail;
};

} // namespace quillo
