/*
 * Builds the row of page tabs, MIDI, undo and redo buttons and zoom readout, and keeps it in step
 * with the model. A press goes to the selection, the sheet or its MIDI learning; the change comes
 * back as a signal, and refresh() reads the page, the undo and redo counts and the zoom again, so
 * the row keeps no copy of them. The learn button follows a signal of its own. Whether the zoom
 * group shows depends on the width and is decided at each resize.
 */
#include "editor/ui/SampleEditorPageBar.h"

#include "design/M8MIDILearnControls.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8FlowTabs.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8Rule.h"
#include "design/components/M8SegmentedOption.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillo {

namespace {

using Page = SampleEditorSelection::EditorPage;

QString pageCaption(Page page)
{
    switch (page) {
    case Page::trim:
        return QStringLiteral("TRIM");
    case Page::slice:
        return QStringLiteral("SLICE");
    case Page::loop:
        return QStringLiteral("LOOP");
    case Page::fx:
        return QStringLiteral("FX");
    case Page::output:
        return QStringLiteral("OUTPUT");
    }
    // Reached by a value that no case names; the null string gives it an empty caption.
    return {};
}

} // namespace

// Needs the sheet's model and MIDI learning to exist, since it connects to both here; the sheet
// makes them before it calls buildParts().
SampleEditorPageBar::SampleEditorPageBar(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    SampleEditorViewModel &vm = sheet.model();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_tabs = new M8FlowTabs(this);
    // Each option carries its page as an integer. A click brings that integer back, and
    // pageFromRaw() turns it into a page again; a number it does not know changes no page.
    QList<M8SegmentedOption> options;
    for (const Page page : SampleEditorSelection::allPages())
        options.append({QVariant::fromValue(static_cast<int>(page)), pageCaption(page), {}, false});
    m_tabs->setOptions(options);
    m_tabs->setToolTip(kTabsHelp);
    m_tabs->setAccessibleName(kTabsName);
    connect(m_tabs, &M8FlowTabs::activated, this, [this, &vm](const QVariant &value) {
        // The page is set before the focus moves, because focusShownPage() asks the selection
        // which page to go to.
        if (const std::optional<Page> page = SampleEditorSelection::pageFromRaw(value.toInt()))
            vm.selection().setPage(*page);
        // The tabs take no focus by a click: it goes on to the page. The arrows of the tabs
        // they hold keep it on them.
        if (!m_tabs->hasFocus())
            m_sheet.focusShownPage(Qt::MouseFocusReason);
    });
    row->addWidget(m_tabs);
    row->addStretch(1);
    m_midiButton = new M8GhostButton(QStringLiteral("MIDI"), QString(), M8ButtonSize::sm, this);
    m_midiButton->setToolTip(kMIDIHelp);
    connect(m_midiButton, &M8GhostButton::clicked, this,
            [&sheet] { sheet.midiLearn().toggleMIDIWindow(); });
    row->addWidget(m_midiButton);
    m_learnButton = new M8MIDILearnButton(this);
    connect(m_learnButton, &M8MIDILearnButton::toggled, this,
            [&sheet](bool on) { sheet.midiLearn().setLearning(on); });
    // The button takes its state from the learning itself, so it is also right when learning is
    // switched from elsewhere.
    connect(&sheet.midiLearn(), &SampleEditorMIDILearn::learningChanged, this,
            [this] { m_learnButton->setOn(m_sheet.midiLearn().learning()); });
    row->addWidget(m_learnButton);
    row->addWidget(new M8Rule(Qt::Vertical, this));

    m_undo = new M8IconButton(QStringLiteral("arrow.uturn.backward"),
                              QStringLiteral("Undo (Ctrl+Z)"), std::nullopt, this);
    m_undo->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    connect(m_undo, &M8IconButton::clicked, this, [&sheet] { sheet.undoRedo(false); });
    row->addWidget(m_undo);
    m_redo = new M8IconButton(QStringLiteral("arrow.uturn.forward"),
                              QStringLiteral("Redo (Ctrl+Shift+Z)"), std::nullopt, this);
    m_redo->setToolTip(QStringLiteral("Redo (Ctrl+Shift+Z)"));
    connect(m_redo, &M8IconButton::clicked, this, [&sheet] { sheet.undoRedo(true); });
    row->addWidget(m_redo);

    // The rule and the readout share one holder, so fitZoomGroup() hides or shows them together.
    m_zoomGroup = new QWidget(this);
    auto *zoomRow = new QHBoxLayout(m_zoomGroup);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(8);
    zoomRow->addWidget(new M8Rule(Qt::Vertical, m_zoomGroup));
    const auto zoomFont = [] { return m8Typography().monoFont(10, QFont::Normal); };
    m_zoom = new LineText(QString(), {zoomFont, [] { return m8Palette().ink2; }, Qt::ElideNone},
                          m_zoomGroup);
    // One width whatever the digits: that of "88888×".
    m_zoom->setMinimumWidth(
        QFontMetrics(zoomFont()).horizontalAdvance(QStringLiteral("88888\u00D7")) + 2);
    new EditorResetPress(m_zoom, [&vm] {
        vm.reset({SampleEditorViewModel::ResettableControl::Kind::zoom, 0});
    });
    zoomRow->addWidget(m_zoom);
    row->addWidget(m_zoomGroup);

    // Kept out of the row's layout and without size, so it takes no room; it stays hidden until
    // tellPage() shows it.
    m_pageTold = new M8Announcement(QString(), this);
    m_pageTold->setFixedSize(0, 0);
    m_pageTold->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pageTold->hide();

    connect(&vm.selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorPageBar::refresh);
    connect(&vm, &SampleEditorViewModel::processingChanged, this, &SampleEditorPageBar::refresh);
    connect(&vm.viewport(), &SampleEditorViewport::zoomChanged, this,
            &SampleEditorPageBar::refresh);
    // The signals tell of changes, so the first state has to be read here.
    refresh();
}

// isHidden() reports the group's own flag. isVisible() would be false for a group that fits while
// the window is not yet on screen.
bool SampleEditorPageBar::showsZoom() const
{
    return !m_zoomGroup->isHidden();
}

void SampleEditorPageBar::tellPage()
{
    // Shown anew, it is told anew.
    m_pageTold->hide();
    // The text changes while the announcement is hidden, so show() brings up the new page's name;
    // on a widget still visible, show() would do nothing.
    m_pageTold->setText(pageCaption(m_sheet.model().selection().page()) + QStringLiteral(" page"));
    m_pageTold->show();
}

void SampleEditorPageBar::refresh()
{
    SampleEditorViewModel &vm = m_sheet.model();
    m_tabs->setSelection(QVariant::fromValue(static_cast<int>(vm.selection().page())));
    m_undo->setEnabled(vm.undoCount() > 0);
    m_redo->setEnabled(vm.redoCount() > 0);
    m_zoom->setText(EditorReadouts::zoomText(vm.viewport().zoom()));
}

void SampleEditorPageBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitZoomGroup();
}

void SampleEditorPageBar::fitZoomGroup()
{
    // The full row when it fits, else the compact one without the zoom group.
    const int compact = layout()->minimumSize().width() -
                        (m_zoomGroup->isHidden() ? 0 : m_zoomGroup->sizeHint().width() + 8);
    const bool fits = compact + m_zoomGroup->sizeHint().width() + 8 <= width();
    // True when the state is wrong: it fits but is hidden, or does not fit but shows. Otherwise
    // nothing is touched, which spares a new layout pass during the resize.
    if (fits == m_zoomGroup->isHidden())
        m_zoomGroup->setVisible(fits);
}

} // namespace quillo
