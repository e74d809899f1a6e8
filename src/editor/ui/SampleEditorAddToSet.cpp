/*
 * Keeps one set of hooks for the whole process and builds from it a button whose list is drawn
 * from the set store. Each control copies the hooks when it is made; store signals then lead to
 * `refresh`, which works out the button and any open list anew. A pick ends in the `add` hook at
 * once, or in `create` after a name sheet, and both carry a reply that finds its way back to the
 * control. The popover and the sheet are held by QPointer, so null stands for closed.
 */
#include "editor/ui/SampleEditorAddToSet.h"

#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8Popover.h"

#include <QHBoxLayout>

namespace quillo {

namespace {

std::optional<EditorSetActions> &installedEditorSetActions()
{
    // Built on the first call, so it does not depend on the order in which statics of other files
    // are set up.
    static std::optional<EditorSetActions> actions;
    return actions;
}

void appendFlattened(const QList<SampleSet> &sets, QList<SampleSet> &into)
{
    // A set goes in before its children: A with children B and C, followed by D, gives A, B, C, D.
    for (const SampleSet &set : sets) {
        into.append(set);
        appendFlattened(set.children, into);
    }
}

} // namespace

EditorSetChoice EditorSetChoice::fromValue(const QVariant &value)
{
    // A value that cannot be read as a QUuid gives the null id too, and so also means a new set.
    const QUuid id = value.value<QUuid>();
    return id.isNull() ? newSet() : set(id);
}

void SampleEditorAddToSet::installActions(std::optional<EditorSetActions> actions)
{
    // Controls already made keep the hooks they copied; only later ones get these.
    installedEditorSetActions() = std::move(actions);
}

const std::optional<EditorSetActions> &SampleEditorAddToSet::installedActions()
{
    return installedEditorSetActions();
}

SampleEditorAddToSet *SampleEditorAddToSet::fromInstalled(const QString &sourceURL,
                                                          ResultHandler onResult, QWidget *parent)
{
    const std::optional<EditorSetActions> &actions = installedActions();
    // `store` is a QPointer: once the store is destroyed, the hooks count as not installed.
    if (!actions || !actions->store)
        return nullptr;
    return new SampleEditorAddToSet(sourceURL, *actions, std::move(onResult), parent);
}

QList<SampleSet> SampleEditorAddToSet::flattenedSets(const QList<SampleSet> &sets)
{
    QList<SampleSet> flat;
    appendFlattened(sets, flat);
    return flat;
}

M8MenuOptions SampleEditorAddToSet::menuOptions(const QList<SampleSet> &sets,
                                                const std::optional<QUuid> &targetID)
{
    M8MenuOptions options;
    for (const SampleSet &set : flattenedSets(sets)) {
        // Where no path is found for the id, the label is the set's own name. Otherwise "Drums"
        // over "Kicks" becomes "DRUMS › KICKS".
        QStringList path = SampleSet::namePath(sets, {}, set.id).value_or(QStringList{set.name});
        for (QString &name : path)
            name = name.toUpper();
        const QString label = path.join(QStringLiteral(" › "));
        // An empty `targetID` equals no id, so without a target no entry is marked.
        if (targetID == set.id)
            options.append(
                {EditorSetChoice::set(set.id).value(), label + kTargetMark, label + kTargetSpoken});
        else
            options.append({EditorSetChoice::set(set.id).value(), label});
    }
    // Added even when there are no sets, so the list has at least one entry.
    options.append({EditorSetChoice::newSet().value(), kNewSet});
    return options;
}

EditorSetChoice SampleEditorAddToSet::selection(const std::optional<QUuid> &targetID)
{
    return targetID ? EditorSetChoice::set(*targetID) : EditorSetChoice::newSet();
}

QString SampleEditorAddToSet::helpText(bool inAppCache, const std::optional<QString> &loadError,
                                       bool *enabled)
{
    // Written ahead of the returns, so the caller gets an answer on each path.
    if (enabled)
        *enabled = !inAppCache && !loadError;
    if (inAppCache)
        return kInAppCacheHelp;
    // An empty error text is still an error and gets the general wording; `refresh` uses this for
    // a store that is gone.
    if (loadError)
        return loadError->isEmpty() ? kUnreadable : *loadError;
    return kHelp;
}

SampleEditorAddToSet::SampleEditorAddToSet(QString sourceURL, EditorSetActions actions,
                                           ResultHandler onResult, QWidget *parent)
    : QWidget(parent), m_sourceURL(std::move(sourceURL)), m_actions(std::move(actions)),
      m_onResult(std::move(onResult)), m_button(new M8DropdownButton(kTitle, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_button, &M8DropdownButton::clicked, this, &SampleEditorAddToSet::toggleList);
    // A control made directly may have no store; the `refresh` below then leaves it disabled.
    if (SampleSetStore *store = m_actions.store) {
        connect(store, &SampleSetStore::setsChanged, this, &SampleEditorAddToSet::refresh);
        connect(store, &SampleSetStore::targetIDChanged, this, &SampleEditorAddToSet::refresh);
    }
    refresh();
}

SampleEditorAddToSet::~SampleEditorAddToSet()
{
    closeList();
    // The sheet's parent is the window, not this control, so it would otherwise stay open after
    // it.
    delete m_newSet;
}

M8DropdownList *SampleEditorAddToSet::list() const
{
    return m_popover ? qobject_cast<M8DropdownList *>(m_popover->content()) : nullptr;
}

void SampleEditorAddToSet::refresh()
{
    const SampleSetStore *store = m_actions.store;
    const bool inAppCache = m_actions.isInAppCache && m_actions.isInAppCache(m_sourceURL);
    const std::optional<QString> loadError =
        store ? store->loadError() : std::optional<QString>(QString());
    bool enabled = false;
    const QString help = helpText(inAppCache, loadError, &enabled);
    m_button->setToolTip(help);
    m_button->setAccessibleDescription(help);
    m_button->setEnabled(enabled);
    // Enabled implies a store, since a null one was turned into a load error above; `store` can
    // therefore be used in the last branch.
    if (!enabled)
        closeList();
    else if (M8DropdownList *open = list())
        open->setOptions(menuOptions(store->sets(), store->targetID()));
}

void SampleEditorAddToSet::toggleList()
{
    if (m_popover) {
        closeList();
        return;
    }
    const SampleSetStore *store = m_actions.store;
    // Checked here as well because `toggleList` is public and can be called without a click.
    if (!store || !m_button->isEnabled())
        return;
    auto *choices = new M8DropdownList(menuOptions(store->sets(), store->targetID()),
                                       selection(store->targetID()).value(), kListMinWidth);
    choices->setAccessibleName(QStringLiteral("Sets"));
    m_popover = new M8Popover(choices, this, kTitle);
    connect(choices, &M8DropdownList::picked, this,
            [this](const QVariant &value) { pick(EditorSetChoice::fromValue(value)); });
    // Escape: the focus goes back to ADD TO SET, however the list was opened.
    connect(choices, &M8DropdownList::closeRequested, this, [this] {
        closeList();
        m_button->setFocus(Qt::PopupFocusReason);
    });
    m_popover->showBelow(m_button);
}

void SampleEditorAddToSet::closeList()
{
    if (M8Popover *popover = m_popover) {
        // Cleared before closing, so anything that runs during the close already finds the list
        // closed.
        m_popover = nullptr;
        popover->closeQuietly();
    }
}

void SampleEditorAddToSet::pick(const EditorSetChoice &choice)
{
    closeList();
    if (!choice.setID) {
        // One name sheet at a time: another "NEW SET…" while it exists changes nothing.
        if (m_newSet)
            return;
        m_newSet = new SetNameSheet(QStringLiteral("New Set"), QString(), QStringLiteral("Create"),
                                    window());
        connect(m_newSet, &SetNameSheet::nameChosen, this, &SampleEditorAddToSet::createSet);
        connect(m_newSet, &SetNameSheet::cancelled, this, [this] {
            if (SetNameSheet *sheet = m_newSet)
                sheet->done(0);
        });
        // `done` emits `finished` for both outcomes, so this one connection disposes of the sheet.
        // The delete is deferred because the sheet's own signal may still be running.
        connect(m_newSet, &QDialog::finished, m_newSet, &QObject::deleteLater);
        // Returns at once; the name arrives later through `nameChosen`.
        m_newSet->open();
        return;
    }
    if (m_actions.add)
        m_actions.add(*choice.setID, m_sourceURL, replyHere());
}

void SampleEditorAddToSet::createSet(const QString &name)
{
    if (SetNameSheet *sheet = m_newSet)
        sheet->done(1);
    if (m_actions.create)
        m_actions.create(name, m_sourceURL, replyHere());
}

EditorSetActions::Reply SampleEditorAddToSet::replyHere()
{
    // The editor may close before the hook answers: the answer then goes nowhere.
    return [self = QPointer<SampleEditorAddToSet>(this)](const QString &text) {
        // Each reply holds its own guarded pointer, so several may be pending together.
        if (self && self->m_onResult)
            self->m_onResult(text);
    };
}

} // namespace quillo
