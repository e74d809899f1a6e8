#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace quillo {

// Module cards set side by side, left to right, 2 pt apart, with a small chevron between
// neighbours; every card is as tall as the tallest. The rack is as tall as that and as wide as
// it is made. GUI thread.
class M8ModuleRack : public QWidget
{
public:
    static constexpr int kSpacing = 2;
    static constexpr double kChevronWidth = 8;
    static constexpr double kChevronHeight = 16;
    static constexpr double kChevronLineWidth = 1.5;

    explicit M8ModuleRack(QWidget *parent = nullptr);

    // Replaces the modules (the rack takes them and deletes the previous ones).
    void setModules(const QList<QWidget *> &modules);
    QList<QWidget *> modules() const;
    // The chevrons between the modules, in order.
    QList<QWidget *> separators() const { return m_separators; }

private:
    QHBoxLayout *m_row = nullptr;
    QList<QPointer<QWidget>> m_modules;
    QList<QWidget *> m_separators;
};

} // namespace quillo
