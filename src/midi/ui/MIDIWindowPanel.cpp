/*
 * Fills a MIDIWindow with MIDI content that matches the current reasons why controls are blocked.
 * Opening stores the offers and then shows the window, which calls back with its monitor for the
 * content. A wrapper widget holds that content and swaps it in place when the store's bindings or
 * the caller's blocked state give different reasons. The wrapper belongs to the window's side, so
 * the panel only watches it and forgets it when it is destroyed.
 */
#include "midi/ui/MIDIWindowPanel.h"

#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "midi/ui/MIDIWindow.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillo {

// The shared MIDI content with the reasons it was made with; made afresh when they change.
class MIDIWindowPanel::Content : public QWidget
{
public:
    Content(MIDIWindowPanel &panel, MIDIMonitor &monitor)
        : m_panel(panel), m_monitor(&monitor), m_learn(&panel.m_learn)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // Needs the layout to be set already, as the first content is added to it.
        rebuild();
        connect(&panel.m_store, &MIDIMappingStore::bindingsChanged, this, &Content::rebuild);
    }

    MIDIWindowContent *shown() const { return m_content; }

    void rebuild()
    {
        QHash<QString, QString> reasons = m_panel.blockedReasons();
        // The check of m_content lets the first build through even when nothing is blocked, since
        // the empty reasons would equal the initial m_shownReasons.
        if (m_content && reasons == m_shownReasons)
            return;
        if (!m_monitor || !m_learn)
            return;
        // Copied here because the move into the actions below empties `reasons`.
        m_shownReasons = reasons;
        MIDIMappingActions actions;
        actions.learnAgain = m_panel.m_offers.learnAgain;
        actions.reveal = m_panel.m_offers.reveal;
        actions.learnBlocked = std::move(reasons);
        auto *content = new MIDIWindowContent(m_panel.m_store, m_panel.m_hub, *m_monitor, *m_learn,
                                              std::move(actions), {}, this);
        if (m_content) {
            // replaceWidget hands back the old layout item, which is the caller's to delete; the
            // old widget itself survives and is deleted separately.
            delete layout()->replaceWidget(m_content, content);
            // Deferred to the event loop, so that a call still running in the old content can
            // return into it.
            m_content->deleteLater();
        } else {
            layout()->addWidget(content);
        }
        m_content = content;
    }

private:
    MIDIWindowPanel &m_panel;
    // The panel may outlive them for a moment while it closes.
    QPointer<MIDIMonitor> m_monitor;
    QPointer<MIDIEditorRouter> m_learn;
    QHash<QString, QString> m_shownReasons;
    MIDIWindowContent *m_content = nullptr;
};

MIDIWindowPanel::MIDIWindowPanel(MIDIHub &hub, MIDIMappingStore &store, MIDIEditorRouter &learn,
                                 QSettings &defaults, QObject *parent)
    : MIDIPanel(parent), m_hub(hub), m_store(store), m_learn(learn),
      m_window(new MIDIWindow(hub, store, defaults, this))
{
    // Looks up the panel's handler at each key, so it may be set after construction; without one
    // the key counts as not taken.
    m_window->onEditorKey = [this](const QWidget &receiver, QKeyEvent &event) {
        return onEditorKey && onEditorKey(receiver, event);
    };
    m_window->editorWantsKey = [this](const QKeyEvent &event) {
        return editorWantsKey && editorWantsKey(event);
    };
    // Esc ends MIDI learn as it does in the editor.
    connect(m_window, &MIDIWindow::escaped, this, [this] { m_learn.setLearning(false); });
}

MIDIPanel *MIDIWindowPanel::make(MIDIHub &hub, MIDIMappingStore &store, MIDIEditorRouter &learn,
                                 QSettings &defaults, QObject *parent)
{
    return new MIDIWindowPanel(hub, store, learn, defaults, parent);
}

bool MIDIWindowPanel::isOpen() const
{
    return m_window->isOpen();
}

void MIDIWindowPanel::open(QWidget *parent, Offers offers)
{
    // Stored before show, because the content made during that call reads the offers.
    m_offers = std::move(offers);
    QPointer<MIDIWindowPanel> self(this);
    m_window->show(parent, [this, self](MIDIMonitor &monitor) -> QWidget * {
        // Tested before `this` is used, in case the maker is called after the panel has gone.
        if (!self)
            return nullptr;
        m_content = new Content(*this, monitor);
        // The pointer is only compared, never followed. If a new content was made before the old
        // one died, the late signal leaves the new pointer alone.
        connect(m_content, &QObject::destroyed, this, [this, content = m_content] {
            if (m_content == content)
                m_content = nullptr;
        });
        return m_content;
    });
}

void MIDIWindowPanel::close()
{
    m_window->close();
}

void MIDIWindowPanel::blockedChanged()
{
    // Nothing is lost while closed: the next content asks for the reasons when it is built.
    if (m_content)
        m_content->rebuild();
}

QHash<QString, QString> MIDIWindowPanel::blockedReasons() const
{
    QHash<QString, QString> reasons;
    if (!m_offers.blocked)
        return reasons;
    for (const MIDIBinding &binding : m_store.bindings()) {
        // Only ids with a reason are stored, so a second binding of a blocked id is skipped while
        // one of an unblocked id is asked about again.
        if (reasons.contains(binding.controlID))
            continue;
        if (const std::optional<QString> reason = m_offers.blocked(binding.controlID))
            reasons.insert(binding.controlID, *reason);
    }
    return reasons;
}

MIDIWindowContent *MIDIWindowPanel::content() const
{
    return m_content ? m_content->shown() : nullptr;
}

} // namespace quillo
