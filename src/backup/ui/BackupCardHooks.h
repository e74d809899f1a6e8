#pragma once

#include "core/BackupVersion.h"
#include "core/SDCard.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

class QWidget;

namespace quillo {

// What the backup tab reaches outside itself. Unset members take the defaults noted beside
// them; the shell sets `reportProblem`, tests replace the dialogs and the file manager.
struct BackupCardHooks {
    // "Report Problem" of a failed backup: the card and the failure message. Unset: no button
    // action.
    std::function<void(const SDCard &card, const QString &message)> reportProblem{};
    // The one-shot destination chooser: a folder, or nothing when dismissed. Unset: a modal
    // QFileDialog with the given title, message and prompt.
    std::function<std::optional<QString>(QWidget *parent, const QString &title,
                                         const QString &message, const QString &prompt)>
        chooseFolder{};
    // "History": shows a folder in the file manager, calling `unavailable` when none can.
    // Unset: platform showFolder.
    std::function<void(const QString &folder, std::function<void()> unavailable)> showFolder{};
    // Measures the newest versions of the card's set (runs on a worker). Unset:
    // BackupRepository::measureSizes.
    std::function<QHash<QString, qint64>(const QList<BackupVersion> &, std::stop_token)>
        measureSizes{};
    // The firmware banner of the card's panel; `requestBackup` asks for the card's backup.
    // Unset: none.
    std::function<QWidget *(const SDCard &card, std::function<void()> requestBackup)>
        firmwareBanner{};
    // The firmware line under the card's details. Unset: none.
    std::function<QWidget *(const SDCard &card)> firmwareLine{};
};

} // namespace quillo
