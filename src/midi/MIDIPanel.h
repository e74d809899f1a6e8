#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QSettings;
class QWidget;

namespace quillo {

class MIDIEditorRouter;
class MIDIHub;
class MIDIMappingStore;

// The MIDI window as another area's screens open it, without naming the midi area's screens:
// opened above a window with what the mapping rows offer, closed, and told when what blocks a
// learned control may have changed. The midi area's screens make it; the shell hands the maker
// to the areas that show the window. GUI thread.
class MIDIPanel : public QObject
{
    Q_OBJECT

public:
    // What the mapping rows offer besides editing and forgetting: learning a control again,
    // revealing it, and why a learned control cannot be driven now (none: it can).
    struct Offers {
        std::function<void(const QString &)> learnAgain;
        std::function<void(const QString &)> reveal;
        std::function<std::optional<QString>(const QString &controlID)> blocked;
    };
    // Makes the window over the hub, the bindings and the learn router, which outlive it;
    // `defaults` keeps its frame.
    using Maker = std::function<MIDIPanel *(MIDIHub &, MIDIMappingStore &, MIDIEditorRouter &,
                                            QSettings &defaults, QObject *parent)>;

    using QObject::QObject;

    virtual bool isOpen() const = 0;
    // Opens the window above `parent` with `offers`, or raises the open one. Esc in it ends MIDI
    // learn and closes it.
    virtual void open(QWidget *parent, Offers offers) = 0;
    // Closes the open window; nothing when closed.
    virtual void close() = 0;
    // What `blocked` answers may have changed: the rows follow when it did.
    virtual void blockedChanged() = 0;

    // A key pressed in the window, at each widget it reaches: the focus widget first (the
    // window without one), then each parent in turn while nobody took it. True when the opener
    // took it. Kept across closes.
    std::function<bool(const QWidget &receiver, QKeyEvent &event)> onEditorKey;
    // Whether the opener takes `event`: such keys win over the menus' shortcuts in the window.
    std::function<bool(const QKeyEvent &event)> editorWantsKey;
};

} // namespace quillo
