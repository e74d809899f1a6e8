/*
 * Arranges modules in one row with a decorative chevron before each one but the first.
 * setModules() rebuilds the whole row each time: it deletes dropped modules and old chevrons,
 * empties the layout, then adds everything afresh. Modules present in both the old and the new
 * list survive and may change places.
 */
#include "design/components/M8ModuleRack.h"

#include "design/Decoration.h"
#include "design/M8Control.h"
#include "design/Theme.h"
#include "design/components/M8FlowChevron.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillo {

namespace {

// The chevron between two modules; its round caps reach a little past its frame. The order of
// the modules says what it shows: assistive technology passes it by.
class RackChevron : public M8Control
{
public:
    explicit RackChevron(QWidget *parent) : M8Control(parent)
    {
        markAsDecoration(*this);
        setOverhang(1);
        setAttribute(Qt::WA_Hover, false);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    QSize boundsSizeHint() const override
    {
        return {int(M8ModuleRack::kChevronWidth), int(M8ModuleRack::kChevronHeight)};
    }

    void paintControl(QPainter &painter) override
    {
        QPen pen(theme().m8Palette().ink3, M8ModuleRack::kChevronLineWidth, Qt::SolidLine,
                 Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(M8FlowChevron::path(bounds()), pen);
    }
};

} // namespace

M8ModuleRack::M8ModuleRack(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kSpacing);
    m_row->addStretch(1);
}

void M8ModuleRack::setModules(const QList<QWidget *> &modules)
{
    // Must run before m_modules is cleared, as that list is the only record of the previous
    // modules. An entry already destroyed elsewhere is null, and deleting it does nothing.
    for (const QPointer<QWidget> &module : std::as_const(m_modules))
        if (!modules.contains(module.data()))
            delete module;
    qDeleteAll(m_separators);
    m_separators.clear();
    m_modules.clear();
    // Deletes only the layout items, not the widgets they hold, so modules being kept live on. The
    // old closing stretch goes too.
    while (m_row->count() > 0)
        delete m_row->takeAt(0);

    for (int i = 0; i < modules.size(); ++i) {
        // Three modules get two chevrons, a single one gets none.
        if (i > 0) {
            auto *chevron = new RackChevron(this);
            m_row->addWidget(chevron, 0, Qt::AlignVCenter);
            m_separators.append(chevron);
        }
        QWidget *module = modules[i];
        module->setParent(this);
        // No alignment: each module takes the row's height, the tallest one's.
        m_row->addWidget(module);
        module->show();
        m_modules.append(module);
    }
    // Takes up spare width, keeping the modules together at the left.
    m_row->addStretch(1);
    updateGeometry();
}

QList<QWidget *> M8ModuleRack::modules() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &module : m_modules)
        if (module)
            out.append(module);
    return out;
}

} // namespace quillo
