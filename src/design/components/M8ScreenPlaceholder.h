#pragma once

#include <QString>
#include <QWidget>

namespace quillo {

// A tab screen that is not built yet: the screen's name and a detail line, centred on bg0 in
// the current theme. Screens derive from it and keep the models they are given. GUI thread.
class M8ScreenPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit M8ScreenPlaceholder(QString title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }
    void setDetail(const QString &detail);

    QSize sizeHint() const override { return {640, 400}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_detail;
};

} // namespace quillo
