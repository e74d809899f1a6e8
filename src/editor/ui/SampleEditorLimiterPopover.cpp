#include "editor/ui/SampleEditorLimiterPopover.h"

#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleLimiterPanel.h"

#include <QEvent>
#include <QMouseEvent>

namespace quillo {

namespace {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

} // namespace

SampleEditorLimiterPopover::SampleEditorLimiterPopover(SampleEditorSheet &sheet, QWidget *anchor)
    : QWidget(&sheet), m_sheet(sheet), m_vm(sheet.model()), m_anchor(anchor)
{
    setAccessibleName(kCloseName);
    setAttribute(Qt::WA_NoSystemBackground);

    m_toggle = new M8LEDToggle(QStringLiteral("LIMIT"));
    m_toggle->setMidiID(QStringLiteral("output.limit"));
    m_toggle->setPlateHeight(32);
    connect(m_toggle, &M8LEDToggle::toggled, this, [this](bool on) {
        m_vm.mutateProcessing([on](SampleProcessing &p) { p.limit = on; });
    });
    new EditorResetPress(m_toggle, [this] {
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({Kind::limit, 0});
    });

    SampleEditorViewModel &vm = m_vm;
    SampleLimiterPanel::Actions actions;
    actions.onBegin = [&vm] { vm.beginViewGesture(); };
    actions.onEnd = [&vm] { vm.endViewGesture(); };
    actions.setCeiling = [&vm](double db) {
        vm.dynamics().setLimiterCeilingDB(db, EditorColumns::kCeilingLowest,
                                          EditorColumns::kCeilingHighest);
    };
    actions.setRelease = [&vm](double ms) {
        if (ms >= EditorColumns::kReleaseAuto)
            vm.dynamics().setLimiterAutoRelease();
        else
            vm.dynamics().setLimiterReleaseMS(ms, EditorColumns::kReleaseLowest,
                                              EditorColumns::kReleaseHighest);
    };
    actions.setStyle = [&vm](LimiterStyle style) { vm.dynamics().setLimiterStyle(style); };
    actions.resetCeiling = [&vm] { vm.reset({Kind::limiterCeiling, 0}); };
    actions.resetRelease = [&vm] { vm.reset({Kind::limiterRelease, 0}); };
    m_panel = new SampleLimiterPanel(vm.playback(), m_toggle, std::move(actions), this);

    // The button moves when it or any of its parents below the sheet moves.
    sheet.installEventFilter(this);
    for (QWidget *w = anchor; w && w != &sheet; w = w->parentWidget())
        w->installEventFilter(this);
    connect(&vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorLimiterPopover::refresh);
    connect(&sheet, &SampleEditorSheet::showLimiterChanged, this,
            &SampleEditorLimiterPopover::followSheet);
    refresh();
    followSheet();
}

QRectF SampleEditorLimiterPopover::anchorRect() const
{
    if (!m_anchor)
        return {};
    return QRectF(m_anchor->mapTo(&m_sheet, QPoint(0, 0)), QSizeF(m_anchor->size()));
}

void SampleEditorLimiterPopover::place()
{
    setGeometry(m_sheet.rect());
    const QSize size = m_panel->sizeHint();
    m_panel->resize(size);
    m_panel->move(EditorColumns::limiterPanelOrigin(anchorRect(), QSizeF(size)).toPoint());
}

void SampleEditorLimiterPopover::followSheet()
{
    const bool shown = m_sheet.showLimiter() && m_anchor;
    if (shown) {
        place();
        raise();
    }
    setVisible(shown);
}

void SampleEditorLimiterPopover::refresh()
{
    const SampleProcessing &p = m_vm.processing();
    m_toggle->setOn(p.limit);
    m_panel->setShown(EditorColumns::limiterShown(p));
}

bool SampleEditorLimiterPopover::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (isVisible() && (type == QEvent::Resize || type == QEvent::Move) && watched != this)
        place();
    return QWidget::eventFilter(watched, event);
}

void SampleEditorLimiterPopover::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the panel's own area stop at the panel; what reaches the layer lies outside.
    event->accept();
    m_sheet.setShowLimiter(false);
}

} // namespace quillo
