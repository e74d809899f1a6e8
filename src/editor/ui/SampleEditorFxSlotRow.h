#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

namespace quillo {

class EffectSlotLevel;
class AnimatedValue;
class M8Dropdown;
class M8GhostButton;
class M8Knob;
class M8LEDToggle;
class M8SplitDropdownButton;
class SampleEditorFxPage;

// An entry of the FX page's list: the row of an effect slot, or the row that adds a plug-in at
// `index`. Identified by its own value.
struct EffectPageRow {
    enum class Kind { slot, add };
    Kind kind = Kind::slot;
    int index = 0;

    // Not learning: a slot row per effect (at most `maximum`), then an add row while there is
    // room. Learning: `maximum` slot rows and no add row.
    static std::vector<EffectPageRow> rowsForSlots(int count, int maximum, bool learning);

    friend bool operator==(const EffectPageRow &, const EffectPageRow &) = default;
};

// The handle at the start of an FX row: the slot number and, when the slot holds a plug-in, a
// grip from which the slot is dragged onto another slot. GUI thread.
class SampleEditorFxSlotHandle : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kHelp = QStringLiteral("Drag to another slot to change the order");
    // What the keyboard does once Tab reached a slot's handle.
    static inline const QString kKeysHelp =
        QStringLiteral("Up or Down moves the plugin one slot earlier or later");

    SampleEditorFxSlotHandle(SampleEditorFxPage &page, int slot, QWidget *parent = nullptr);

    SampleEditorFxPage &page() const { return m_page; }
    int slot() const { return m_slot; }
    // The add row's handle follows the index a new plug-in would get.
    void setSlot(int slot);
    // The slot's plug-in name; none: no grip, no drag.
    const std::optional<QString> &pluginName() const { return m_name; }
    void setPluginName(std::optional<QString> name);
    // The picture carried under the pointer while dragging.
    static QPixmap dragPreview(const QString &name, qreal devicePixelRatio);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SampleEditorFxPage &m_page;
    int m_slot;
    std::optional<QString> m_name;
    std::optional<QPoint> m_pressAt;
};

// One effect slot of the FX page: handle, level dots, the plug-in's name button, On, In, TARGET,
// TO TARGET, Out and MATCH. Reads the recipe and the inserts' state on refresh, writes through
// the page and the model; a drop target for the page's own slot drags. GUI thread.
class SampleEditorFxSlotRow : public QWidget
{
public:
    static constexpr int kHeight = 34;
    static inline const QString kChooseHelp = QStringLiteral("Choose an LV2 effect");
    static inline const QString kOnHelp = QStringLiteral("On is heard; off bypasses it");
    static inline const QString kInHelp =
        QStringLiteral("IN \u2014 the level into the plugin; Alt-click resets it");
    static inline const QString kOutHelp =
        QStringLiteral("OUT \u2014 the level out of the slot; Alt-click resets it");
    static inline const QString kTargetHelp =
        QStringLiteral("TARGET \u2014 the input peak this plugin works best at; the IN dot turns "
                       "orange above it. Remembered per plugin");
    static inline const QString kToTargetHelp = QStringLiteral(
        "Set IN so the loudest peak the plugin receives lands on TARGET \u2014 measured over the "
        "trim, the slots before included. Click again to cancel");
    static inline const QString kMatchHelp = QStringLiteral(
        "Set OUT so the slot leaves the level as it found it \u2014 measured over the trim, "
        "K-weighted, IN included. Click again to cancel");

    // What a slot row shows, worked out from the recipe and the inserts' state.
    struct SlotState {
        std::optional<SampleEffect> effect;
        bool missing = false;
        bool live = false;
        QString title;
        bool hasEffect() const { return effect.has_value(); }
    };
    static SlotState slotState(const SampleProcessing &recipe, const std::set<int> &missing,
                               bool loading, int slot);
    // "0 dBFS", "−6 dBFS", "−12 dBFS".
    static QString targetLabel(double dB);
    // "Choose a plugin for FX " and the slot's number.
    static QString chevronHelp(int slot);

    SampleEditorFxSlotRow(SampleEditorFxPage &page, int slot, QWidget *parent = nullptr);

    int slot() const { return m_slot; }
    const SlotState &state() const { return m_state; }
    SampleEditorFxSlotHandle *handle() const { return m_handle; }
    EffectSlotLevel *inputDot() const { return m_inputDot; }
    M8SplitDropdownButton *nameButton() const { return m_name; }
    EffectSlotLevel *outputDot() const { return m_outputDot; }
    M8LEDToggle *onToggle() const { return m_on; }
    M8Knob *inKnob() const { return m_in; }
    M8Dropdown *targetMenu() const { return m_target; }
    M8GhostButton *toTargetButton() const { return m_toTarget; }
    M8Knob *outKnob() const { return m_out; }
    EffectSlotLevel *matchDot() const { return m_matchDot; }
    M8GhostButton *matchButton() const { return m_match; }
    // 0…1: how far the drop highlight shows; it fades in and out over 0.15 s.
    AnimatedValue &dropHighlight() const { return *m_dropHighlight; }

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    M8Knob *makeGainKnob(const QString &label, const QString &help, const QString &midiID,
                         bool input);

    SampleEditorFxPage &m_page;
    int m_slot;
    SlotState m_state;
    SampleEditorFxSlotHandle *m_handle;
    EffectSlotLevel *m_inputDot;
    M8SplitDropdownButton *m_name;
    EffectSlotLevel *m_outputDot;
    M8LEDToggle *m_on;
    M8Knob *m_in;
    M8Dropdown *m_target;
    M8GhostButton *m_toTarget;
    M8Knob *m_out;
    EffectSlotLevel *m_matchDot;
    M8GhostButton *m_match;
    AnimatedValue *m_dropHighlight;
};

} // namespace quillo
