#pragma once

#include "backup/BackupRepository.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/ModelWorkers.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <stop_token>

namespace quillo {

class M8DangerButton;
class M8GhostButton;
class VersionTrash;
class WrappedText;

// A request to move one backup version to the Trash; a screen shows the sheet while it keeps one.
struct VersionTrashRequest {
    BackupVersion version;
    BackupSet set;

    QString id() const { return version.id(); }

    friend bool operator==(const VersionTrashRequest &, const VersionTrashRequest &) = default;
};

// The confirmation sheet that moves a backup version to the Trash through VersionTrash.
// While it is shown it measures, on a worker, how much the move frees (files no other version
// shares); closing it stops the measurement but not a running move, whose outcome is then
// logged. Window-modal, 460 wide; Escape is CANCEL (or DONE). GUI thread.
class MoveVersionToTrashSheet : public QDialog
{
public:
    static constexpr int kWidth = 460;

    // `versionTrash` outlives the sheet.
    MoveVersionToTrashSheet(VersionTrashRequest request, VersionTrash &versionTrash,
                            QWidget *parent = nullptr);
    ~MoveVersionToTrashSheet() override;

    const VersionTrashRequest &request() const { return m_request; }
    const std::optional<qint64> &freedSize() const { return m_freedSize; }
    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<QString> &warning() const { return m_warning; }
    bool isWorking() const { return m_working; }
    // The measurement's stop token: stop is requested when the sheet closes.
    std::stop_token measurementStop() const { return m_measureStop.get_token(); }

    // "Move backup <name> (<date>) to the Trash?"
    static QString questionText(const BackupVersion &version);
    // "measuring…", the almost-nothing sentence for 0, else "Frees about <size> when …".
    static QString freedText(const std::optional<qint64> &freedSize);

    // MOVE TO TRASH: one move at a time.
    void moveToTrash();

    WrappedText *freedLabel() const { return m_freed; }
    WrappedText *messageLabel() const { return m_message; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8GhostButton *doneButton() const { return m_done; }
    M8DangerButton *moveButton() const { return m_move; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void measureFreedSize();
    void finishMove(const std::optional<BackupRepository::VersionTrashOutcome> &outcome,
                    const QString &failure);
    void sync();

    VersionTrashRequest m_request;
    VersionTrash &m_versionTrash;
    std::optional<qint64> m_freedSize;
    std::optional<QString> m_problem;
    std::optional<QString> m_warning;
    bool m_working = false;
    bool m_measuring = false;
    bool m_closed = false;

    WrappedText *m_freed = nullptr;
    WrappedText *m_message = nullptr;
    M8GhostButton *m_cancel = nullptr;
    M8GhostButton *m_done = nullptr;
    M8DangerButton *m_move = nullptr;

    std::stop_source m_measureStop;
    // Last: its end requests stop before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
