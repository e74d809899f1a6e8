/*
 * Builds the MIDI tool window and runs its life from opening to teardown. The content widget
 * stacks the device line, the monitor view and a scrolling column of mappings and actions, and
 * follows hub and store signals. Showing makes a monitor and a panel together; closing the panel,
 * or its destruction by its parent, takes both down and announces it through isOpenChanged. While
 * the panel is open, a filter on the application passes its key presses to closing or to the
 * editor, except while a text field there has the focus.
 */
#include "midi/ui/MIDIWindow.h"

#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Label.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIActionList.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace quillo {

namespace {

QString rawSectionTitle(qsizetype count)
{
    return QStringLiteral("Mappings · ") + QString::number(count);
}

// A widget that takes typing: keys pressed in it are never the editor's.
bool takesText(const QWidget *widget)
{
    // The focus widget may be null when nothing has the focus, which counts as not typing.
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget) ||
        qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    // A combo box takes text only when editable; a plain one leaves its keys to the editor.
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

} // namespace

MIDIWindowContent::MIDIWindowContent(MIDIMappingStore &store, MIDIHub &hub, MIDIMonitor &monitor,
                                     MIDIEditorRouter &learn, MIDIMappingActions actions,
                                     QSet<QString> expanded, QWidget *parent)
    : QWidget(parent), m_store(store), m_hub(hub)
{
    setMinimumSize(MIDIWindow::kMinWidth, MIDIWindow::kMinHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(8);
    deviceRow->addWidget(new M8Label(QStringLiteral("MIDI"), true), 0, Qt::AlignBaseline);
    LineText::Style style;
    style.font = [] {
        QFont font = Theme::current().m8Typography().monoFont(
            M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return font;
    };
    // Asks the hub at each call, so the colour follows the device list without a new style being
    // set.
    style.colour = [this] {
        const auto &palette = Theme::current().m8Palette();
        return devicesDimmed() ? palette.ink2 : palette.ink1;
    };
    style.elide = Qt::ElideRight;
    m_devices = new LineText({}, style);
    // Ignoring the width hint keeps a long list of device names from widening the window; the line
    // elides on the right instead.
    m_devices->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    deviceRow->addWidget(m_devices, 1);
    column->addLayout(deviceRow);

    column->addWidget(new MIDIMonitorView(monitor, QStringLiteral("Last message"), 3));

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    m_mappingsLabel = new M8Label(rawSectionTitle(store.bindings().size()));
    list->addWidget(m_mappingsLabel, 0, Qt::AlignLeft);
    // Both arguments are moved from here, so nothing below may use them.
    list->addWidget(new MIDIMappingList(store, std::move(actions), std::move(expanded)));
    list->addWidget(new M8Label(QStringLiteral("Actions")), 0, Qt::AlignLeft);
    list->addWidget(new MIDIActionList(store, learn));
    // Takes up spare height, so short lists stay at the top.
    list->addStretch();
    scroll->setWidget(inner);
    // The panel's bg0 shows through (setWidget turns filling on).
    inner->setAutoFillBackground(false);
    holdControlsOnly(*scroll);
    column->addWidget(scroll, 1);

    connect(&hub, &MIDIHub::sourceNamesChanged, this, &MIDIWindowContent::syncDevices);
    connect(&store, &MIDIMappingStore::bindingsChanged, this, &MIDIWindowContent::syncMappings);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    syncDevices();
}

QString MIDIWindowContent::deviceText() const
{
    const QStringList &names = m_hub.sourceNames();
    return names.isEmpty() ? QStringLiteral("NO MIDI DEVICE CONNECTED")
                           : names.join(QStringLiteral(", "));
}

bool MIDIWindowContent::devicesDimmed() const
{
    return m_hub.sourceNames().isEmpty();
}

QString MIDIWindowContent::mappingsTitle() const
{
    return m_mappingsLabel->caption();
}

void MIDIWindowContent::syncDevices()
{
    m_devices->setText(deviceText());
    m_devices->update();
}

void MIDIWindowContent::syncMappings()
{
    m_mappingsLabel->setCaption(rawSectionTitle(m_store.bindings().size()));
}

void MIDIWindowContent::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

// The panel: tells its owner when it closes and keeps its frame saved.
class MIDIWindow::Panel : public QWidget
{
public:
    Panel(MIDIWindow &owner, QWidget *parent) : QWidget(parent, Qt::Tool), m_owner(owner)
    {
        // Showing alone leaves the active window as it is. That suits the panel's return when the
        // program becomes active again; an explicit opening takes the keys through takeKeys().
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("MIDI"));
        setMinimumSize(kMinWidth, kMinHeight);
        resize(kWidth, kHeight);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Off until show() has placed and shown the panel, so the default size and the first
    // positioning don't overwrite the stored frame.
    bool saving = false;

protected:
    // Tab follows the screen: a row's options opened later come right after its header.
    bool focusNextPrevChild(bool next) override { return KeyboardFocus::focusNext(*this, next); }
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        // Every close ends here, whether from the title bar, close() or a key, so the teardown
        // needs no second path.
        m_owner.windowWillClose(this);
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        if (saving)
            m_owner.saveFrame();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (saving)
            m_owner.saveFrame();
    }

private:
    MIDIWindow &m_owner;
};

MIDIWindow::MIDIWindow(MIDIHub &hub, MIDIMappingStore &store, QSettings &defaults, QObject *parent)
    : QObject(parent), m_hub(hub), m_store(store), m_defaults(defaults)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (!m_panel)
                    return;
                // The flag is set only for a panel that was visible. A further change between
                // inactive states finds it hidden and leaves the flag alone, and a panel closed
                // meanwhile doesn't come back, since closing clears the flag.
                if (state != Qt::ApplicationActive && m_panel->isVisible()) {
                    m_hiddenInactive = true;
                    KeyboardFocus::hideAsTheProgramLeaves(*m_panel);
                } else if (state == Qt::ApplicationActive && m_hiddenInactive) {
                    m_hiddenInactive = false;
                    m_panel->show();
                }
            });
}

MIDIWindow::~MIDIWindow()
{
    if (!m_panel) {
        delete m_monitor;
        return;
    }
    // The teardown below removes a filter from the application object, so it needs one to exist.
    if (!QCoreApplication::instance())
        return;
    // close() resets the members and only queues the deletions, so the pointers are copied first.
    // Deleting at once keeps the panel from outliving the owner it refers to; the panel goes
    // before the monitor because its content was given a reference to it. A pointer already
    // cleared makes its delete do nothing.
    QPointer<QWidget> panel = m_panel;
    QPointer<MIDIMonitor> monitor = m_monitor;
    close();
    delete panel;
    delete monitor;
}

void MIDIWindow::show(QWidget *parent, const Content &content)
{
    // One panel at a time: a second call only raises the open one, and its content is not made
    // again.
    if (m_panel) {
        m_panel->raise();
        takeKeys();
        return;
    }
    // Made before the panel because the content callback takes it by reference.
    m_monitor = new MIDIMonitor(m_hub, m_store);
    m_monitor->start();

    auto *panel = new Panel(*this, parent);
    if (QWidget *made = content(*m_monitor))
        panel->layout()->addWidget(made);
    const QByteArray saved =
        QByteArray::fromBase64(m_defaults.value(kFrameKey).toString().toLatin1());
    // Without a usable saved frame the panel goes to the parent's top right. With a parent frame
    // at x 100 and 1000 wide and a panel 400 wide, its left edge lands at 700 less kRightInset.
    // Without a parent the position is left to the window system.
    if ((saved.isEmpty() || !panel->restoreGeometry(saved)) && parent) {
        const QRect frame = parent->frameGeometry();
        panel->move(frame.x() + frame.width() - panel->frameGeometry().width() - kRightInset,
                    frame.y() + kTopOffset);
    }
    KeyboardFocus::handBackOnHide(*panel);
    m_panel = panel;
    // Gone with its parent without closing: the same teardown.
    connect(panel, &QObject::destroyed, this, [this, panel] {
        // After an ordinary close the monitor is already null, so the queued deletion announces
        // nothing twice. If a new panel was opened before the old one was deleted, the second test
        // keeps the old one from tearing down the new one's monitor.
        if (!m_monitor || (m_panel && m_panel != panel))
            return;
        m_panel = nullptr;
        qApp->removeEventFilter(this);
        m_monitor->stop();
        delete std::exchange(m_monitor, nullptr);
        m_hiddenInactive = false;
        Q_EMIT isOpenChanged(false);
    });
    panel->show();
    panel->raise();
    panel->saving = true;
    qApp->installEventFilter(this);
    takeKeys();
    Q_EMIT isOpenChanged(true);
}

void MIDIWindow::takeKeys()
{
    // Without a window manager nobody else gives the new window the keys.
    m_panel->activateWindow();
    if (!KeyboardFocus::isInside(*m_panel))
        KeyboardFocus::moveInto(*m_panel, m_panel->focusWidget());
}

void MIDIWindow::close()
{
    if (m_panel)
        m_panel->close();
}

// Stored as Base64 text, which show() decodes again. Does nothing once m_panel is cleared, so the
// frame must be saved before that.
void MIDIWindow::saveFrame()
{
    if (m_panel)
        m_defaults.setValue(kFrameKey, QString::fromLatin1(m_panel->saveGeometry().toBase64()));
}

void MIDIWindow::windowWillClose(QWidget *closing)
{
    // Lets a repeated close event, or one from an earlier panel, pass without effect.
    if (!m_panel || closing != m_panel)
        return;
    saveFrame();
    qApp->removeEventFilter(this);
    if (m_monitor) {
        m_monitor->stop();
        m_monitor->deleteLater();
        m_monitor = nullptr;
    }
    // The member is cleared before the signal, so a slot that calls show() gets a new panel.
    // Deletion is deferred because this runs inside the panel's own closeEvent.
    QWidget *panel = m_panel;
    m_panel = nullptr;
    m_hiddenInactive = false;
    panel->deleteLater();
    Q_EMIT isOpenChanged(false);
}

bool MIDIWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKey(watched, static_cast<QKeyEvent &>(*event));
    // Accepting the override makes Qt send the key on as an ordinary key press instead of firing a
    // shortcut, so it reaches handleKey() next.
    if (event->type() == QEvent::ShortcutOverride && keyReceiver(watched) && editorWantsKey &&
        editorWantsKey(static_cast<QKeyEvent &>(*event)))
        event->accept();
    return QObject::eventFilter(watched, event);
}

// Returns the receiver when it is a widget of the panel's own window and no text field there has
// the focus, otherwise null. The filter sits on the whole application, so this is what leaves
// other windows, including popups, alone.
QWidget *MIDIWindow::keyReceiver(QObject *receiver) const
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!m_panel || !widget || widget->window() != m_panel)
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    const bool focusInPanel = focus && focus->window() == m_panel;
    return focusInPanel && takesText(focus) ? nullptr : widget;
}

// Returning true consumes the key. An unaccepted key press climbs from the focus widget through
// its parents, and the filter sees each step, so one press can come here several times.
bool MIDIWindow::handleKey(QObject *receiver, QKeyEvent &event)
{
    QWidget *widget = keyReceiver(receiver);
    if (!widget)
        return false;
    QWidget *focus = QApplication::focusWidget();
    const bool focusInPanel = focus && focus->window() == m_panel;
    // A modifier alone is no key press of its own.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return false;
    default:
        break;
    }
    // The keypad flag is left out, so it doesn't stop Escape from counting as unmodified, while
    // Shift+Escape does not count.
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The first delivery: the focus widget, or the panel when nothing in it has the focus.
    const bool first = widget == (focusInPanel ? focus : m_panel.data());
    const bool escape = event.key() == Qt::Key_Escape && !(event.modifiers() & held);
    // Closing is decided before the focus widget handles the key. Plain Escape emits escaped()
    // while the panel is still open and then closes it; the platform's close shortcut closes it
    // without that signal.
    if (first && (escape || event.matches(QKeySequence::Close))) {
        if (escape)
            Q_EMIT escaped();
        m_panel->close();
        return true;
    }
    // Every delivery: the editor leaves a focused control the keys it uses.
    return onEditorKey && onEditorKey(*widget, event);
}

} // namespace quillo
