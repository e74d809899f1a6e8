#pragma once

#include "core/BackupVersion.h"
#include "core/FileDiff.h"
#include "core/ModelWorkers.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>

namespace quillo {

// The model of the comparison sheet: lists the files in which two published versions of one
// backup set differ, from an rsync checksum dry run of version A (source) onto version B
// (destination). Nothing in the backups changes. One model per showing of the sheet; it lives
// on the GUI thread, where every field is written and every signal emitted.
//
// The dry run, the version detection and the writing of a raw log run through ModelWorkers.
// Destroying the model stops them (rsync gets SIGTERM) without waiting; the outcome is dropped.
class ComparisonViewModel : public QObject
{
    Q_OBJECT

public:
    // `versions` in the set's order (newest first); with two or more, A is the second entry
    // and B the first. `rsyncPath` is handed to the process runner unchanged.
    ComparisonViewModel(QList<BackupVersion> versions, QString rsyncPath,
                        QObject *parent = nullptr);

    const QList<BackupVersion> &versions() const { return m_versions; }
    const QString &rsyncPath() const { return m_rsyncPath; }

    // The base version, rsync's source. The sheet's picker writes it; nothing clears it.
    const std::optional<BackupVersion> &versionA() const { return m_versionA; }
    void setVersionA(const std::optional<BackupVersion> &version);
    // The compared version, rsync's destination.
    const std::optional<BackupVersion> &versionB() const { return m_versionB; }
    void setVersionB(const std::optional<BackupVersion> &version);

    // What rsync would change in B to make it equal to A, in rsync's order, directories left
    // out. Absent before the first comparison, while one runs and after a failure; an empty
    // list means both versions hold the same files.
    const std::optional<QList<FileDiff>> &diffResult() const { return m_diffResult; }
    bool isComparing() const { return m_isComparing; }
    // The text of the last refusal or failure.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // Refuses at once ("Select two versions to compare.", "Select two different versions.",
    // changing only errorMessage), or clears the result and the message, marks the model
    // comparing and starts the comparison of copies of both versions. A second call while
    // one runs starts a second comparison; each writes its outcome when it ends.
    void compare();

Q_SIGNALS:
    void versionAChanged();
    void versionBChanged();
    void diffResultChanged();
    void isComparingChanged();
    void errorMessageChanged();

private:
    struct Outcome;
    // Throws only Cancelled. Blocking.
    static Outcome runComparison(const QString &rsyncPath, const QString &folderA,
                                 const QString &folderB, std::stop_token stop);
    void finish(const Outcome &outcome);

    void setDiffResult(std::optional<QList<FileDiff>> result);
    void setComparing(bool comparing);
    void setErrorMessage(std::optional<QString> message);

    const QList<BackupVersion> m_versions;
    const QString m_rsyncPath;
    std::optional<BackupVersion> m_versionA;
    std::optional<BackupVersion> m_versionB;
    std::optional<QList<FileDiff>> m_diffResult;
    bool m_isComparing = false;
    std::optional<QString> m_errorMessage;

    ModelWorkers m_workers{this};
};

} // namespace quillo
