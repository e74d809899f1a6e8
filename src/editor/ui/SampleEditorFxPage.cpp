/*
 * Builds the slot rows, the add row and the plug-in browser's popover, and turns clicks and drops
 * into calls on the model's inserts. Changes come back through the model's signals into refresh(),
 * which learns from rows() what is visible and updates the rows, the browser and the bar items.
 * The open browser hangs on m_browsingSlot: setBrowsingSlot() is the one place that changes it,
 * closing the old popover before it opens the next. Leaving the page clears that slot, so the
 * browser does not stay open over another page.
 */
#include "editor/ui/SampleEditorFxPage.h"

#include "core/AppSettings.h"
#include "design/components/M8FlowTabs.h"
#include "design/components/M8LevelDot.h"
#include "design/components/M8Popover.h"
#include "design/components/M8SplitDropdownButton.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/PluginBrowser.h"
#include "editor/ui/SampleEditorFxBarItems.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>
#include <QMimeData>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quillo {

SampleEditorFxPage::SampleEditorFxPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The full set of rows is built once and then only shown or hidden, so the pointers from
    // slotRow() hold for the page's life.
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        m_slotRows[static_cast<std::size_t>(slot)] = new SampleEditorFxSlotRow(*this, slot, this);
        column->addWidget(m_slotRows[static_cast<std::size_t>(slot)]);
    }

    m_addRow = new QWidget(this);
    m_addRow->setFixedHeight(SampleEditorFxSlotRow::kHeight);
    auto *addLine = new QHBoxLayout(m_addRow);
    addLine->setContentsMargins(4, 0, 4, 0);
    addLine->setSpacing(8);
    m_addHandle = new SampleEditorFxSlotHandle(*this, 0, m_addRow);
    addLine->addWidget(m_addHandle);
    // Holds the input dot's room so the button lines up with the name buttons above.
    addLine->addSpacing(static_cast<int>(M8LevelDot::kWidth));
    m_addButton = new M8SplitDropdownButton(QStringLiteral("ADD PLUGIN"), m_addRow);
    m_addButton->setPlaceholder(true);
    m_addButton->setLabelHelp(SampleEditorFxSlotRow::kChooseHelp);
    m_addButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chain has no gaps, so its length is the first free slot: with two effects this browses
    // slot 2, shown as FX 3. The length is read at the click, not when the button is built.
    const auto browseAdd = [this] {
        browseEffectSlot(static_cast<int>(model().processing().effects.size()));
    };
    connect(m_addButton, &M8SplitDropdownButton::clicked, this, browseAdd);
    connect(m_addButton, &M8SplitDropdownButton::menuClicked, this, browseAdd);
    sheet.midiLearn().dimWhileLearning(m_addButton);
    addLine->addWidget(m_addButton);
    addLine->addStretch(1);
    column->addWidget(m_addRow);

    // The Tail switch and status line go right after the page tabs.
    m_barItems = new SampleEditorFxBarItems(sheet);
    if (SampleEditorPageBar *bar = sheet.pageBar()) {
        // The cast needs the bar to lay itself out with a QBoxLayout. insertWidget() also makes
        // the bar the parent of m_barItems, which can then be deleted before this page; hence the
        // QPointer and its null checks.
        auto *barRow = static_cast<QBoxLayout *>(bar->layout());
        const int at = barRow->indexOf(bar->tabs()) + 1;
        barRow->insertWidget(at, m_barItems, 1);
        // Tab reads the bar in the order of its widgets: these come before the ones after.
        for (int i = at + 1; i < barRow->count(); ++i) {
            if (QWidget *next = barRow->itemAt(i)->widget()) {
                m_barItems->stackUnder(next);
                break;
            }
        }
    }

    SampleEditorViewModel &vm = model();
    SampleEditorInserts &inserts = vm.inserts();
    connect(&vm, &SampleEditorViewModel::processingChanged, this, &SampleEditorFxPage::refresh);
    // The no-signal change is left out because the rows do not read it; the bar items listen for
    // it themselves.
    for (const auto signal :
         {&SampleEditorInserts::effectsLoadingChanged, &SampleEditorInserts::missingEffectsChanged,
          &SampleEditorInserts::matchingEffectSlotChanged,
          &SampleEditorInserts::targetingEffectSlotChanged})
        connect(&inserts, signal, this, &SampleEditorFxPage::refresh);
    connect(&sheet.plugins(), &SampleEditorPlugins::effectCatalogChanged, this, [this] {
        if (m_browser)
            m_browser->setCatalog(m_sheet.plugins().effectCatalog(),
                                  m_sheet.plugins().effectCatalogLoaded());
    });
    connect(&vm.selection(), &SampleEditorSelection::pageChanged, this,
            &SampleEditorFxPage::followPage);
    refresh();
    followPage();
}

SampleEditorFxPage::~SampleEditorFxPage()
{
    // The popover's handlers call back into this page, so it is closed while the members they use
    // still exist.
    if (m_popover)
        m_popover->closeQuietly();
}

QSize SampleEditorFxPage::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // Adds the growth the name button still has in it: with a hint of 120 and a maximum of 320 the
    // page asks for 200 more. Only row 0 is measured, as the rows are built alike.
    const int name = m_slotRows[0]->nameButton()->sizeHint().width();
    const int widest = m_slotRows[0]->nameButton()->maximumWidth();
    if (name < widest)
        hint.rwidth() += widest - name;
    return hint;
}

SampleEditorFxBarItems *SampleEditorFxPage::barItems() const
{
    return m_barItems;
}

SampleEditorViewModel &SampleEditorFxPage::model() const
{
    return m_sheet.model();
}

std::vector<EffectPageRow> SampleEditorFxPage::rows() const
{
    return EffectPageRow::rowsForSlots(static_cast<int>(model().processing().effects.size()),
                                       kMaxSlots, m_sheet.midiLearn().learning());
}

SampleEditorFxSlotRow *SampleEditorFxPage::slotRow(int slot) const
{
    if (slot < 0 || slot >= kMaxSlots)
        return nullptr;
    return m_slotRows[static_cast<std::size_t>(slot)];
}

void SampleEditorFxPage::refresh()
{
    std::array<bool, kMaxSlots> shown{};
    std::optional<int> add;
    for (const EffectPageRow &row : rows()) {
        if (row.kind == EffectPageRow::Kind::slot)
            shown[static_cast<std::size_t>(row.index)] = true;
        else
            add = row.index;
    }
    // Hidden rows are refreshed too, so one that appears later is already up to date.
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        SampleEditorFxSlotRow *row = m_slotRows[static_cast<std::size_t>(slot)];
        row->refresh();
        row->setVisible(shown[static_cast<std::size_t>(slot)]);
    }
    m_addRow->setVisible(add.has_value());
    if (add) {
        m_addHandle->setSlot(*add);
        m_addButton->setChevronHelp(SampleEditorFxSlotRow::chevronHelp(*add));
    }
    // A browser whose slot went away (the chain shrank) closes.
    if (m_browsingSlot && *m_browsingSlot > static_cast<int>(model().processing().effects.size()))
        setBrowsingSlot(std::nullopt);
    // The slot may just have been cleared above, so both are tested again. A slot equal to the
    // chain's length is the free one and survives: with two effects a browser for slot 2 stays,
    // while one for slot 3 has been closed.
    if (m_browser && m_browsingSlot) {
        const std::vector<SampleEffect> &effects = model().processing().effects;
        const int slot = *m_browsingSlot;
        const bool has = slot < static_cast<int>(effects.size());
        m_browser->setCurrent(has ? std::optional(QString::fromStdString(
                                        effects[static_cast<std::size_t>(slot)].componentKey()))
                                  : std::nullopt);
    }
    if (m_barItems)
        m_barItems->refresh();
}

void SampleEditorFxPage::followPage()
{
    const bool shown = model().selection().page() == SampleEditorSelection::EditorPage::fx;
    if (m_barItems)
        m_barItems->setVisible(shown);
    if (!shown)
        setBrowsingSlot(std::nullopt);
}

// --- Choosing ---

void SampleEditorFxPage::openOrChooseEffect(bool hasEffect, int slot)
{
    if (hasEffect && model().inserts().effectUnit(slot)) {
        if (openPluginEditor)
            openPluginEditor(slot);
        return;
    }
    browseEffectSlot(slot);
}

void SampleEditorFxPage::browseEffectSlot(int slot)
{
    setBrowsingSlot(slot);
}

void SampleEditorFxPage::setBrowsingSlotPresented(bool presented, int slot)
{
    // Opening goes through browseEffectSlot(), so true does nothing here. The slot test drops late
    // news: if the popover of slot 1 reports its end after slot 2 was opened, m_browsingSlot stays
    // 2.
    if (!presented && m_browsingSlot == slot)
        setBrowsingSlot(std::nullopt);
}

PluginBrowser *SampleEditorFxPage::pluginBrowser() const
{
    return m_browser;
}

void SampleEditorFxPage::chooseEffect(const EffectCatalog::Entry &entry, int slot)
{
    model().inserts().insertEffect(entry, slot);
}

void SampleEditorFxPage::removeEffect(int slot)
{
    model().inserts().removeEffect(slot);
}

void SampleEditorFxPage::setBrowsingSlot(std::optional<int> slot)
{
    if (slot == m_browsingSlot)
        return;
    // The order counts. The new slot is stored first, because presentBrowser() reads it and a
    // dismissal of the old popover must no longer match. The old popover goes before the new one
    // takes over its pointers. The signal comes last, when pluginBrowser() already fits the slot.
    m_browsingSlot = slot;
    closeBrowser();
    if (m_browsingSlot)
        presentBrowser();
    Q_EMIT browsingSlotChanged();
}

void SampleEditorFxPage::presentBrowser()
{
    const int slot = *m_browsingSlot;
    const std::vector<SampleEffect> &effects = model().processing().effects;
    const bool hasEffect = slot < static_cast<int>(effects.size());
    auto *browser = new PluginBrowser(m_sheet.inputs().settings->defaults());
    browser->setCatalog(m_sheet.plugins().effectCatalog(), m_sheet.plugins().effectCatalogLoaded());
    if (hasEffect)
        browser->setCurrent(
            QString::fromStdString(effects[static_cast<std::size_t>(slot)].componentKey()));
    // The handlers hold the slot by value and so keep to the one this browser was opened for.
    browser->setOnSelect(
        [this, slot](const EffectCatalog::Entry &entry) { chooseEffect(entry, slot); });
    if (hasEffect)
        browser->setOnRemove([this, slot] { removeEffect(slot); });

    auto *popover = new M8Popover(browser, this, SampleEditorFxSlotRow::chevronHelp(slot));
    m_popover = popover;
    m_browser = browser;
    m_popoverSlot = slot;
    connect(browser, &PluginBrowser::dismissRequested, popover, &QWidget::close);
    connect(popover, &M8Popover::dismissed, this,
            [this, slot] { setBrowsingSlotPresented(false, slot); });
    // The popover hangs below the slot's name button. The row of a free slot is hidden outside
    // MIDI learn, so the add button serves instead, and the page itself is the last resort.
    QWidget *anchor = nullptr;
    if (SampleEditorFxSlotRow *row = slotRow(slot); row && row->isVisible())
        anchor = row->nameButton();
    if (!anchor || !anchor->isVisible())
        anchor = m_addRow->isVisible() ? static_cast<QWidget *>(m_addButton) : this;
    popover->showBelow(anchor);
}

void SampleEditorFxPage::closeBrowser()
{
    if (m_popover)
        m_popover->closeQuietly();
    // Cleared at once, so pluginBrowser() gives nullptr right away even if the closed widgets are
    // deleted later. m_browsingSlot is left to the caller.
    m_popover = nullptr;
    m_browser = nullptr;
    m_popoverSlot = -1;
}

// --- Reordering ---

std::optional<int> SampleEditorFxPage::droppedSlot(const QStringList &texts)
{
    if (texts.isEmpty() || !texts.first().startsWith(kDragPrefix))
        return std::nullopt;
    const QString rest = texts.first().mid(kDragPrefix.size());
    // toInt() alone would skip blanks before the number, so " 2" is refused here by the pattern.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(rest).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on the length, so a number too large for an int, such as
    // 99999999999, is caught by ok.
    const int index = rest.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return index;
}

bool SampleEditorFxPage::dropEffectSlot(const QStringList &texts, bool hasEffect, int slot)
{
    if (!hasEffect)
        return false;
    const std::optional<int> from = droppedSlot(texts);
    if (!from)
        return false;
    model().inserts().moveEffect(*from, slot);
    return true;
}

bool SampleEditorFxPage::isOwnDrag(const QMimeData *mime, const QObject *source) const
{
    // Both marks are needed: the MIME format, and a source that is a handle of this very page. Qt
    // gives a null source for a drag from another program, and the cast passes the null on, which
    // refuses the drag.
    const auto *handle = qobject_cast<const SampleEditorFxSlotHandle *>(source);
    return mime && mime->hasFormat(kDragMimeType) && handle && &handle->page() == this;
}

void SampleEditorFxPage::setEffectDropTarget(bool hovering, int slot)
{
    // A leave clears the target only while it is still that slot. If a drag passes from slot 1 to
    // 2 and the enter of 2 arrives first, the leave of 1 changes nothing. An unchanged target
    // sends no signal, so the rows' fades are not started again.
    std::optional<int> target = m_effectDropTarget;
    if (hovering)
        target = slot;
    else if (target == slot)
        target.reset();
    if (target == m_effectDropTarget)
        return;
    m_effectDropTarget = target;
    Q_EMIT effectDropTargetChanged();
}

} // namespace quillo
