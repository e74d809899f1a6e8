#pragma once

#include "browse/SetSheetRequest.h"
#include "browse/SetStagingService.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class BrowseSetsModel;
class EditManifestStore;
class SampleSetStore;
class SetDeleteSheet;
class SetNameSheet;
class SetNoStoreSheet;
class SetSheetDialog;
class SetStageSheet;

// Turns one set request into its sheet — the name sheet for a new set, subset or rename, the
// delete sheet, the stage sheet, or the no-store sheet without a pending-edit store — and
// carries out what the sheet confirms on the sets panel's set store. Titles and the delete texts
// follow the store while the sheet shows. A change the store refuses is told in the set toast
// (its load error, else "SETS COULD NOT BE CHANGED"). Every action ends in closeRequested();
// the owner then closes the sheet. GUI thread.
class SetSheet : public QObject
{
    Q_OBJECT

public:
    static inline const QString kRefused = QStringLiteral("SETS COULD NOT BE CHANGED");

    // The name sheet's title, starting text and confirm button for a request.
    struct NameTexts {
        QString title;
        QString initial;
        QString action;
        bool operator==(const NameTexts &) const = default;
    };
    // None for the delete and stage requests.
    static std::optional<NameTexts> nameTexts(const SetSheetRequest &request,
                                              const SampleSetStore &store);

    // The sheet is made at once over `parent` and goes with this; `sets` and `settings` must
    // outlive this.
    SetSheet(SetSheetRequest request, BrowseSetsModel &sets, const AppSettings &settings,
             std::shared_ptr<EditManifestStore> editStore, SetStagingService::Services services,
             QWidget *parent);
    ~SetSheet() override;

    const SetSheetRequest &request() const { return m_request; }
    SetSheetDialog *dialog() const { return m_dialog; }
    SetNameSheet *nameSheet() const;
    SetDeleteSheet *deleteSheet() const;
    SetNoStoreSheet *noStoreSheet() const;
    SetStageSheet *stageSheet() const;

    // What the name sheet's confirm does with `name` (trimmed, not empty).
    void confirmName(const QString &name);
    // What "Delete Set" does.
    void confirmDelete();

Q_SIGNALS:
    void closeRequested();
    // A set named `name` was made (without a file to add, whose toast tells it).
    void created(const QString &name);

private:
    void refresh();
    void refused();

    SetSheetRequest m_request;
    BrowseSetsModel &m_sets;
    std::shared_ptr<EditManifestStore> m_editStore;
    // Goes with this.
    QPointer<SetSheetDialog> m_dialog;
};

} // namespace quillo
