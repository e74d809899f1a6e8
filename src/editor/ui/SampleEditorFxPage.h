#pragma once

#include "audio/EffectCatalog.h"
#include "editor/ui/SampleEditorFxSlotRow.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QMimeData;

namespace quillo {

class M8Popover;
class M8SplitDropdownButton;
class PluginBrowser;
class SampleEditorFxBarItems;
class SampleEditorFxSlotHandle;
class SampleEditorSheet;
class SampleEditorViewModel;

// The FX page: the insert slot list, the Tail switch and the status line. Built once per sheet;
// follows the model's signals and writes through the model. Keeps which slot's plug-in browser
// is open and which slot a drag hovers. GUI thread.
class SampleEditorFxPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxSlots = 4;
    // A slot dragged to another slot travels as this text, followed by its 0-based index.
    static inline const QString kDragPrefix = QStringLiteral("quillo-fx-slot:");
    // Beside the text: marks a drag made by an FX slot handle of this program.
    static inline const QString kDragMimeType = QStringLiteral("application/x-quillo-fx-slot");

    explicit SampleEditorFxPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);
    ~SampleEditorFxPage() override;

    SampleEditorSheet &sheet() const { return m_sheet; }
    // Wide enough for the name buttons at their widest (320), so they grow where there is room.
    QSize sizeHint() const override;
    SampleEditorViewModel &model() const;

    // Opens the plug-in's own window for a slot; set by whoever makes plug-in windows. Nothing
    // opens while it is unset.
    std::function<void(int slot)> openPluginEditor;

    // --- Rows ---
    // The entries listed now.
    std::vector<EffectPageRow> rows() const;
    SampleEditorFxSlotRow *slotRow(int slot) const;
    QWidget *addRow() const { return m_addRow; }
    M8SplitDropdownButton *addButton() const { return m_addButton; }
    SampleEditorFxSlotHandle *addRowHandle() const { return m_addHandle; }
    // The Tail switch and status line that the page bar shows while this page does.
    SampleEditorFxBarItems *barItems() const;
    void refresh();

    // --- Choosing ---
    // The plug-in's window when the slot has a running plug-in, else the slot's browser.
    void openOrChooseEffect(bool hasEffect, int slot);
    void browseEffectSlot(int slot);
    const std::optional<int> &browsingSlot() const { return m_browsingSlot; }
    bool isBrowsingSlot(int slot) const { return m_browsingSlot == slot; }
    // Closing the browser of `slot` (false) clears the browsing slot only when it is that slot.
    void setBrowsingSlotPresented(bool presented, int slot);
    // The open browser; nullptr while none is.
    PluginBrowser *pluginBrowser() const;
    void chooseEffect(const EffectCatalog::Entry &entry, int slot);
    void removeEffect(int slot);

    // --- Reordering ---
    // The slot index a dropped text names: the first text, the prefix, then a whole decimal
    // integer (a sign allowed); none otherwise.
    static std::optional<int> droppedSlot(const QStringList &texts);
    // A drop of `texts` on the row of `slot`: refused without an effect there or with a text of
    // another form; otherwise moves the named slot there and is taken, also when nothing moves.
    bool dropEffectSlot(const QStringList &texts, bool hasEffect, int slot);
    // Whether a drag comes from a slot handle of this page: only those are taken.
    bool isOwnDrag(const QMimeData *mime, const QObject *source) const;
    const std::optional<int> &effectDropTarget() const { return m_effectDropTarget; }
    void setEffectDropTarget(bool hovering, int slot);

Q_SIGNALS:
    void browsingSlotChanged();
    void effectDropTargetChanged();

private:
    void setBrowsingSlot(std::optional<int> slot);
    void presentBrowser();
    void closeBrowser();
    void followPage();

    SampleEditorSheet &m_sheet;
    std::array<SampleEditorFxSlotRow *, kMaxSlots> m_slotRows{};
    QWidget *m_addRow = nullptr;
    SampleEditorFxSlotHandle *m_addHandle = nullptr;
    M8SplitDropdownButton *m_addButton = nullptr;
    QPointer<SampleEditorFxBarItems> m_barItems; // in the page bar
    std::optional<int> m_browsingSlot;
    std::optional<int> m_effectDropTarget;
    QPointer<M8Popover> m_popover;
    QPointer<PluginBrowser> m_browser;
    int m_popoverSlot = -1;
};

} // namespace quillo
