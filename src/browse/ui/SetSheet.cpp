/*
 * Picks one dialog for a set request and applies the dialog's answer to the set store. The
 * constructor asks nameTexts() first; a request without name texts gets the delete, no-store or
 * stage sheet. The dialogs' signals lead to confirmName() and confirmDelete(), which change the
 * store and then send closeRequested(), or straight to closeRequested() when cancelled. While the
 * dialog is up, the store's setsChanged runs refresh(), which renews the texts of the name and
 * delete sheets.
 */
#include "browse/ui/SetSheet.h"

#include "browse/BrowseSetsModel.h"
#include "browse/SampleSetStore.h"
#include "browse/SetStageModel.h"
#include "browse/ui/SetDeleteSheet.h"
#include "browse/ui/SetNoStoreSheet.h"
#include "browse/ui/SetStageSheet.h"
#include "cardui/SetNameSheet.h"

namespace quillo {

namespace {
using RequestKind = SetSheetRequest::Kind;
} // namespace

std::optional<SetSheet::NameTexts> SetSheet::nameTexts(const SetSheetRequest &request,
                                                       const SampleSetStore &store)
{
    const QString create = QStringLiteral("Create");
    switch (request.kind) {
    case RequestKind::newSet:
        // A parent that is no longer in the store falls through to the plain "New Set" title.
        if (request.parent)
            if (const std::optional<SampleSet> parent = store.findSet(*request.parent))
                return NameTexts{QStringLiteral("New Subset in ") + parent->name, {}, create};
        return NameTexts{QStringLiteral("New Set"), {}, create};
    case RequestKind::rename: {
        // A set that is gone leaves the starting text empty; the title and button stay those of a
        // rename.
        const std::optional<SampleSet> set = store.findSet(request.setID);
        return NameTexts{QStringLiteral("Rename Set"), set ? set->name : QString(),
                         QStringLiteral("Rename")};
    }
    case RequestKind::remove:
    case RequestKind::stage:
        break;
    }
    return std::nullopt;
}

SetSheet::SetSheet(SetSheetRequest request, BrowseSetsModel &sets, const AppSettings &settings,
                   std::shared_ptr<EditManifestStore> editStore,
                   SetStagingService::Services services, QWidget *parent)
    : QObject(parent), m_request(std::move(request)), m_sets(sets)
{
    SampleSetStore &store = sets.sampleSets();
    // Having name texts is what marks a request as one for the name sheet, so the branches below
    // deal with remove and stage.
    if (const std::optional<NameTexts> texts = nameTexts(m_request, store)) {
        auto *sheet = new SetNameSheet(texts->title, texts->initial, texts->action, parent);
        connect(sheet, &SetNameSheet::nameChosen, this, &SetSheet::confirmName);
        connect(sheet, &SetNameSheet::cancelled, this, &SetSheet::closeRequested);
        m_dialog = sheet;
    } else if (m_request.kind == RequestKind::remove) {
        auto *sheet = new SetDeleteSheet(store.findSet(m_request.setID), parent);
        connect(sheet, &SetDeleteSheet::deleteChosen, this, &SetSheet::confirmDelete);
        connect(sheet, &SetDeleteSheet::cancelled, this, &SetSheet::closeRequested);
        m_dialog = sheet;
    } else if (!editStore) {
        auto *sheet = new SetNoStoreSheet(parent);
        connect(sheet, &SetNoStoreSheet::closeChosen, this, &SetSheet::closeRequested);
        m_dialog = sheet;
    } else {
        // The store is dereferenced here and moved into m_editStore below; the move must come
        // second, or the model would be given a null store. The sheet becomes the model's parent.
        auto *model =
            new SetStageModel(m_request.setID, sets, settings, *editStore, std::move(services));
        auto *sheet = new SetStageSheet(model, sets, settings, parent);
        // The model reads the store while the sheet lives.
        m_editStore = std::move(editStore);
        connect(sheet, &SetStageSheet::closeChosen, this, &SetSheet::closeRequested);
        m_dialog = sheet;
    }
    connect(&store, &SampleSetStore::setsChanged, this, &SetSheet::refresh);
}

SetSheet::~SetSheet()
{
    // The QPointer is null if the dialog was already destroyed, and deleting null does nothing.
    delete m_dialog;
}

SetNameSheet *SetSheet::nameSheet() const
{
    // Null when another kind of sheet was made or the dialog is gone, as in the three getters
    // below. refresh() relies on this to tell the sheets apart.
    return qobject_cast<SetNameSheet *>(m_dialog.data());
}

SetDeleteSheet *SetSheet::deleteSheet() const
{
    return qobject_cast<SetDeleteSheet *>(m_dialog.data());
}

SetNoStoreSheet *SetSheet::noStoreSheet() const
{
    return qobject_cast<SetNoStoreSheet *>(m_dialog.data());
}

SetStageSheet *SetSheet::stageSheet() const
{
    return qobject_cast<SetStageSheet *>(m_dialog.data());
}

void SetSheet::refresh()
{
    const SampleSetStore &store = m_sets.sampleSets();
    // The texts can be dereferenced unchecked: a name sheet exists just for new-set and rename
    // requests, and both always have texts.
    if (SetNameSheet *names = nameSheet())
        names->setTitle(nameTexts(m_request, store)->title);
    else if (SetDeleteSheet *confirm = deleteSheet())
        confirm->setSet(store.findSet(m_request.setID));
}

void SetSheet::refused()
{
    m_sets.showSetToast(m_sets.sampleSets().loadError().value_or(kRefused));
}

void SetSheet::confirmName(const QString &name)
{
    SampleSetStore &store = m_sets.sampleSets();
    switch (m_request.kind) {
    case RequestKind::newSet:
        if (m_request.adding && !m_request.parent) {
            // Made after the sheet has gone; the toast tells how it went.
            m_sets.addFileToNewSet(name, *m_request.adding);
            break;
        }
        // No id means that the store refused, which is told in the toast.
        if (const std::optional<QUuid> id = store.createSet(name, m_request.parent)) {
            if (m_request.parent)
                m_sets.setSampleSetNodeOpen(*m_request.parent, true);
            // The new set becomes the target when there is none; a target already chosen is kept.
            if (!store.targetID())
                store.setTarget(id);
            Q_EMIT created(name);
        } else {
            refused();
        }
        break;
    case RequestKind::rename:
        // Tested beforehand, because no result is taken from renameSet().
        if (store.loadError() || !store.findSet(m_request.setID))
            refused();
        else
            store.renameSet(m_request.setID, name);
        break;
    case RequestKind::remove:
    case RequestKind::stage:
        break;
    }
    // Sent after a refusal too: the sheet goes and the toast tells why.
    Q_EMIT closeRequested();
}

void SetSheet::confirmDelete()
{
    SampleSetStore &store = m_sets.sampleSets();
    // A set already gone is what was asked for; a store that cannot change is not.
    if (store.loadError())
        refused();
    else
        store.deleteSet(m_request.setID);
    // Runs after a refusal as well, so the rows are rebuilt from what the store holds in either
    // case.
    m_sets.rebuildSetRows();
    Q_EMIT closeRequested();
}

} // namespace quillo
