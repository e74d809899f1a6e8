/*
 * Lays out the MIDI settings page: connected devices with a message monitor, knob detection and
 * defaults, and the learned mappings. The first two groups are built once and the device row is
 * refreshed in place, while the mappings group is thrown away and rebuilt when its count changes.
 * Show and hide events switch the monitor on and off, so it follows the page's visibility. Changes
 * in the hub and the store arrive as signals; the store's are handled a turn of the event loop
 * later, because the rebuild deletes widgets.
 */
#include "app/settings/MIDISettingsContent.h"

#include "app/settings/SettingsRows.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DisclosureRow.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8SettingsGroup.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/WrappedText.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIKnobDetectSession.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIViews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillo {

namespace {

const QString kHelp = QStringLiteral(
    "Turn a control and read the monitor. Values that rise and fall between 0 and 127: a knob, "
    "or an endless encoder sending absolute values — keep ENCODER on ABSOLUTE; on trim and "
    "fades, SCALE ZOOM moves by how far you turn, finer the closer you zoom in. Values that only "
    "say which way: an encoder in relative mode — 1 / 127 is RELATIVE · 2'S COMPLEMENT, 65 / 63 "
    "BINARY OFFSET, 1 / 65 SIGN MAGNITUDE. Relative works best: no end to the knob. Many "
    "controllers switch to it in their own setup tool: a custom mode with one value for each "
    "direction.");

} // namespace

MIDISettingsContent::MIDISettingsContent(MIDIMappingStore &store, MIDIHub &hub, QWidget *parent)
    : QWidget(parent), m_store(store), m_hub(hub), m_monitor(new MIDIMonitor(hub, store, this)),
      m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(32);

    auto *input = new M8SettingsGroup(
        QStringLiteral("Input"),
        QStringLiteral(
            "What is connected and what it sends. The monitor listens only while this page is "
            "open."));
    LineText::Style status;
    status.font = [] { return Theme::current().m8Typography().monoFont(11, QFont::Bold); };
    // Asks the hub each time instead of keeping a copy, so the colour follows the device list: the
    // paler ink2 with no source, ink0 otherwise.
    status.colour = [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        return m_hub.sourceNames().isEmpty() ? p.ink2 : p.ink0;
    };
    m_devicesStatus = new LineText({}, status);
    m_devices = new M8SettingsRow(QStringLiteral("Devices"), QString(), m_devicesStatus);
    input->addWidget(m_devices);
    input->addWidget(new MIDIMonitorView(*m_monitor, QStringLiteral("Last messages"), 8));
    m_column->addWidget(input);

    auto *knobs = new M8SettingsGroup(
        QStringLiteral("Your knobs"),
        QStringLiteral("Set your controller up once: Quillo finds out what a knob sends, and new "
                       "knobs are learned that way."));
    auto *detect = new QWidget;
    auto *detectColumn = new QVBoxLayout(detect);
    detectColumn->setContentsMargins(0, 0, 0, 0);
    detectColumn->setSpacing(8);
    detectColumn->addWidget(
        new M8SettingsRow(QStringLiteral("Detect a knob"), std::nullopt, nullptr));
    m_detect = new MIDIKnobDetectView(store, new MIDIKnobDetectSession(hub), false, false);
    detectColumn->addWidget(m_detect);
    knobs->addWidget(detect);

    auto *defaults = new QWidget;
    auto *defaultsColumn = new QVBoxLayout(defaults);
    defaultsColumn->setContentsMargins(0, 0, 0, 0);
    defaultsColumn->setSpacing(8);
    defaultsColumn->addWidget(new M8SettingsRow(
        QStringLiteral("Defaults for new knobs"),
        QStringLiteral("What a knob starts with when you learn it for the first time. Each "
                       "mapping can still be changed; switches keep their own."),
        nullptr));
    defaultsColumn->addWidget(new MIDIKnobDefaultsView(store));
    knobs->addWidget(defaults);

    auto *help = new QWidget;
    auto *helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(0, 0, 0, 0);
    helpColumn->setSpacing(4);
    m_helpRow = new M8DisclosureRow(QStringLiteral("How knobs and encoders work"));
    helpColumn->addWidget(m_helpRow);
    WrappedText::Style helpStyle;
    helpStyle.font = [] { return Theme::current().m8Typography().monoFont(10, QFont::Normal); };
    helpStyle.colour = [] { return Theme::current().m8Palette().ink1; };
    helpStyle.lineSpacing = 2;
    m_help = new WrappedText(kHelp, helpStyle);
    m_help->setContentsMargins(8, 0, 8, 0);
    // The help starts closed, and from then on the disclosure row's toggled signal alone decides
    // whether it is visible.
    m_help->hide();
    helpColumn->addWidget(m_help);
    connect(m_helpRow, &M8DisclosureRow::toggled, m_help, &QWidget::setVisible);
    knobs->addWidget(help);
    m_column->addWidget(knobs);

    // Must run before the stretch is added. With no group yet, the insert index is the column's
    // current count, so the mappings land below the knobs and the stretch stays last.
    rebuildMappings();
    m_column->addStretch();

    connect(&hub, &MIDIHub::sourceNamesChanged, this, &MIDISettingsContent::showDevices);
    // A binding can be changed from a widget inside the very group that rebuildMappings() deletes.
    // Queuing the call lets that widget's handler return first. The count is read when the call
    // runs, so after several quick changes the first rebuild already shows the final number and
    // the rest return early.
    connect(&store, &MIDIMappingStore::bindingsChanged, this, [this] {
        // Only the count in the title and the button depend on the list here.
        QMetaObject::invokeMethod(this, &MIDISettingsContent::rebuildMappings,
                                  Qt::QueuedConnection);
    });
    showDevices();
}

MIDISettingsContent::~MIDISettingsContent()
{
    // A page destroyed while visible can't rely on hideEvent(): once this destructor has finished,
    // virtual calls from the base class no longer reach the override here. Stopping the monitor
    // explicitly covers that case.
    m_monitor->stop();
}

void MIDISettingsContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_monitor->start();
    // Fills the row again on each showing, from the hub's list as it stands once the monitor has
    // started.
    showDevices();
}

void MIDISettingsContent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_monitor->stop();
}

void MIDISettingsContent::showDevices()
{
    const QStringList names = m_hub.sourceNames();
    // With no device the joined string is empty, so the row has no description and the status text
    // alone says that nothing is connected.
    settingsRows::setDescription(m_devices, names.join(QStringLiteral(", ")));
    m_devicesStatus->setText(names.isEmpty()
                                 ? QStringLiteral("NO MIDI DEVICE CONNECTED")
                                 : QString::number(names.size()) + QStringLiteral(" CONNECTED"));
    // The colour changes between no device and some device, so a repaint is requested along with
    // the new text.
    m_devicesStatus->update();
}

// Replaces the whole group, since its title carries the count and the clear button exists only
// with at least one mapping. The place in the column and the opened rows are carried over, so the
// page looks undisturbed.
void MIDISettingsContent::rebuildMappings()
{
    const int count = int(m_store.bindings().size());
    const QString title = QStringLiteral("Mappings · ") + QString::number(count);
    // An edit to a mapping's options leaves the count alone: with three mappings the title is
    // still "Mappings · 3" and the button is there, so the present group is kept.
    if (m_mappings && m_mappings->title() == title && (m_clearAll != nullptr) == (count > 0))
        return;
    QSet<QString> expanded;
    int index = m_column->count();
    if (m_mappings) {
        // Both the expanded set and the index have to be read before the delete. With input at 0,
        // knobs at 1, mappings at 2 and the stretch at 3, deleting moves the stretch to 2, and
        // inserting at 2 puts the new group above it again.
        expanded = m_list->expanded();
        index = m_column->indexOf(m_mappings);
        delete m_mappings;
    }
    m_mappings = new M8SettingsGroup(
        title, QStringLiteral("Learn in the sample editor: turn on MIDI LEARN, click a knob or "
                              "switch — or an action in the MIDI window — then move a control or "
                              "press a button. Open a mapping for its options: invert, a range, "
                              "pickup or jump, the encoder, a switch's mode."));
    m_list = new MIDIMappingList(m_store, MIDIMappingActions{}, expanded);
    m_mappings->addWidget(m_list);
    // The previous button went with the old group. The pointer must not keep its address, because
    // the early return above uses it to tell whether a button exists.
    m_clearAll = nullptr;
    if (count > 0) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        m_clearAll = new M8GhostButton(QStringLiteral("Clear all"), {}, M8ButtonSize::sm);
        connect(m_clearAll, &M8GhostButton::clicked, this, &MIDISettingsContent::confirmClearAll);
        layout->addWidget(m_clearAll);
        m_mappings->addWidget(row);
    }
    m_column->insertWidget(index, m_mappings);
}

void MIDISettingsContent::confirmClearAll()
{
    // One question at a time: a further click while the dialog is up does nothing.
    if (m_alert)
        return;
    auto *alert = new M8ConfirmDialog(
        QStringLiteral("Forget all ") + QString::number(m_store.bindings().size()) +
            QStringLiteral(" mappings?"),
        QStringLiteral("Every knob, switch and action learned for MIDI lets go of its controller. "
                       "The defaults for new knobs stay."),
        QStringLiteral("Forget All"), QStringLiteral("Cancel"), this);
    // Covers closing the dialog without using its buttons. The handlers below call hide(), which
    // is not a close, and so they arrange the deletion themselves.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    connect(alert, &M8ConfirmDialog::confirmed, this, [this, alert] {
        alert->hide();
        // The dialog is still emitting the signal that led here, so it is deleted later and not on
        // the spot.
        alert->deleteLater();
        // The list is not touched here; it follows through bindingsChanged and the queued rebuild,
        // which then finds a count of 0 and leaves out the clear button.
        m_store.removeAll();
    });
    connect(alert, &M8ConfirmDialog::cancelled, alert, [alert] {
        alert->hide();
        alert->deleteLater();
    });
    alert->open();
}

} // namespace quillo
