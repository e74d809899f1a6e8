#pragma once

#include "editor/EditorIdentity.h"
#include "edits/EditEntry.h"
#include "edits/staging/EditStagingService.h"
#include "samples/dsp/SampleProcessing.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class EditManifestStore;
class LineText;
class M8GhostButton;
class M8PrimaryButton;
class M8TextField;
class ModelWorkers;
class SampleFolderPicker;
class WrappedText;
struct StagingSheetFrame;

// "Stage for Card": stages an edited sample that lies in no backup version (a file of this
// computer, a module's sample or render, a chip render, an archive's file) as a new file of the
// card's backup set. Proposes a free target under /Samples, checks every change of name and
// folder, and stages on the caller's long-lived workers, so a staging outlives the sheet. GUI
// thread.
class MacStageSheet : public QDialog
{
    Q_OBJECT

public:
    // What the presenter gives; constant while the sheet is open.
    struct Inputs {
        MacStagingContext context;
        QString sampleURL;
        ClosedRange trimRange; // seconds
        double fullDuration = 0;
        std::shared_ptr<const EditManifestStore> store;
        std::optional<SampleProcessing> processing;
        std::optional<int> sliceNumber;       // 1-based
        std::optional<QUuid> replacingEditID; // the pending edit being reworked
        std::optional<QString> fixedTarget;   // its target
    };

    static inline const QString kTitle = QStringLiteral("Stage for Card");

    MacStageSheet(Inputs inputs, ModelWorkers &stagingWorkers, const AppSettings &settings,
                  QWidget *parent = nullptr);
    ~MacStageSheet() override;

    const Inputs &inputs() const { return m_inputs; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &folder() const { return m_folder; }
    void setFolder(const QString &folder);
    const QStringList &folders() const { return m_folders; }
    const QStringList &pendingPaths() const { return m_pendingPaths; }
    const QStringList &appliedPaths() const { return m_appliedPaths; }
    bool isFindingName() const { return m_isFindingName; }
    const std::optional<QString> &nameError() const { return m_nameError; }
    const std::optional<QString> &stageError() const { return m_stageError; }
    bool isStaging() const { return m_isStaging; }

    // The card path the new file gets: the name's last component made safe, in `folder`.
    QString targetPath() const;
    bool stageDisabled() const;
    void validateTarget();
    void stage();
    // The request stage() sends now.
    EditStagingService::Request request() const;

    // The newest version's folder of the card's set; none without versions.
    std::optional<QString> newestVersion() const;
    // "FROM FOLDER", "FROM MODULE", "FROM SID", "FROM ZIP" …, "FROM TFMX".
    static QString badge(const std::optional<GeneratorInfo> &generator);
    // "A new file on <volume>. The file on this computer is not changed."
    QString explanation() const;

    // The texts shown now, top to bottom.
    QStringList bodyTexts() const;
    M8TextField *nameField() const { return m_nameField; }
    SampleFolderPicker *folderPicker() const { return m_picker; }
    M8GhostButton *cancelButton() const;
    M8PrimaryButton *stageButton() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Prepared;
    void prepareTargets();
    void preparedTargets(const Prepared &prepared);
    void refresh();

    Inputs m_inputs;
    ModelWorkers &m_stagingWorkers;
    QPointer<const AppSettings> m_settings;
    std::unique_ptr<ModelWorkers> m_startup;

    QString m_name;
    QString m_folder = QStringLiteral("/Samples");
    QStringList m_folders{QStringLiteral("/Samples")};
    QStringList m_pendingPaths;
    QStringList m_appliedPaths;
    bool m_isFindingName = true;
    std::optional<QString> m_nameError;
    std::optional<QString> m_stageError;
    bool m_isStaging = false;

    std::unique_ptr<StagingSheetFrame> m_frame;
    LineText *m_badge;
    M8TextField *m_nameField;
    SampleFolderPicker *m_picker;
    WrappedText *m_pathLine;
    WrappedText *m_errorLine;
};

// Opens the sheet window-modal over `parent`; it deletes itself when closed.
MacStageSheet *presentMacStageSheet(QWidget *parent, MacStageSheet::Inputs inputs,
                                    ModelWorkers &stagingWorkers, const AppSettings &settings);

} // namespace quillo
