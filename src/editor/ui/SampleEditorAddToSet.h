#pragma once

#include "browse/SampleSetStore.h"
#include "cardui/SetNameSheet.h"
#include "design/components/M8MenuOption.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

class M8DropdownButton;
class M8DropdownList;
class M8Popover;

// The add-to-set hooks of the window that hosts the editor. Each answers through its reply,
// on the GUI thread, now or later, with the text that tells the outcome.
struct EditorSetActions {
    using Reply = std::function<void(const QString &text)>;

    QPointer<SampleSetStore> store;
    // Whether the file lives in the application's own storage (a render, a module's sample,
    // an archive member): such a file cannot be in a set.
    std::function<bool(const QString &url)> isInAppCache;
    std::function<void(const QUuid &setID, const QString &url, Reply reply)> add;
    std::function<void(const QString &name, const QString &url, Reply reply)> create;
};

// One entry of the set list: an existing set, or "NEW SET…" (no id). As an option's value it is
// the set's id, the null id for a new set.
struct EditorSetChoice {
    std::optional<QUuid> setID;

    static EditorSetChoice newSet() { return {}; }
    static EditorSetChoice set(const QUuid &id) { return {id}; }
    QVariant value() const { return QVariant::fromValue(setID.value_or(QUuid())); }
    static EditorSetChoice fromValue(const QVariant &value);
    friend bool operator==(const EditorSetChoice &, const EditorSetChoice &) = default;
};

// ADD TO SET in the editor's footer: a dropdown button whose list holds every set by its path
// and "NEW SET…"; a pick hands the file to the window's `add` hook, "NEW SET…" asks for a name
// and hands it to `create`; Escape closes the list with the focus on ADD TO SET. What a hook
// answers goes to `onResult`, also after the list or the sheet closed; nothing once the control
// is gone. Disabled, with the reason as its help, for a file of the application's own storage
// or while the sets file cannot be read. GUI thread.
class SampleEditorAddToSet : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("ADD TO SET");
    static inline const QString kNewSet = QStringLiteral("NEW SET…");
    static inline const QString kTargetMark = QStringLiteral("  ● TARGET");
    // The mark as a reader says it.
    static inline const QString kTargetSpoken = QStringLiteral(", target");
    static inline const QString kInAppCacheHelp = QStringLiteral(
        "EXPORT… first — a render, a module's sample or an archive member cannot be in a set");
    static inline const QString kUnreadable = QStringLiteral("SETS COULD NOT BE READ");
    static inline const QString kHelp = QStringLiteral(
        "Adds this file to a set; its saved edit is rendered when the set is staged");
    static constexpr double kListMinWidth = 220;

    using ResultHandler = std::function<void(const QString &text)>;

    // The main window's hooks, handed to every editor shown after; none until installed.
    static void installActions(std::optional<EditorSetActions> actions);
    static const std::optional<EditorSetActions> &installedActions();

    // The control over the installed hooks; nullptr when none are installed (the footer then
    // shows no ADD TO SET).
    static SampleEditorAddToSet *fromInstalled(const QString &sourceURL, ResultHandler onResult,
                                               QWidget *parent = nullptr);

    // The sets depth first, each followed by its subsets before its next sibling.
    static QList<SampleSet> flattenedSets(const QList<SampleSet> &sets);
    // Every set labelled by its upper-cased path joined by " › ", the TARGET marked (read as
    // "…, target"), then "NEW SET…".
    static M8MenuOptions menuOptions(const QList<SampleSet> &sets,
                                     const std::optional<QUuid> &targetID);
    // The TARGET when there is one, else "NEW SET…".
    static EditorSetChoice selection(const std::optional<QUuid> &targetID);
    // The help text; `enabled` says whether the button may be pressed.
    static QString helpText(bool inAppCache, const std::optional<QString> &loadError,
                            bool *enabled = nullptr);

    SampleEditorAddToSet(QString sourceURL, EditorSetActions actions, ResultHandler onResult,
                         QWidget *parent = nullptr);
    ~SampleEditorAddToSet() override;

    M8DropdownButton *button() const { return m_button; }
    // The open list; nullptr while closed.
    M8DropdownList *list() const;
    // The new set's name sheet; nullptr while closed.
    SetNameSheet *newSetSheet() const { return m_newSet; }

    // The button's click: opens the list, or closes it.
    void toggleList();
    // What picking `choice` from the list does.
    void pick(const EditorSetChoice &choice);

private:
    void refresh();
    void closeList();
    void createSet(const QString &name);
    EditorSetActions::Reply replyHere();

    QString m_sourceURL;
    EditorSetActions m_actions;
    ResultHandler m_onResult;
    M8DropdownButton *m_button;
    QPointer<M8Popover> m_popover;
    QPointer<SetNameSheet> m_newSet;
};

} // namespace quillo
