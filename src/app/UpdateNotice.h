#pragma once

#include "app/UpdaterController.h"

namespace quillo {

// Tells the user the outcome of an update check in a message box over the active window: a
// newer version with a link to it, that this version is the newest, or why the check failed.
// GUI thread; returns at once.
void showUpdateNotice(const UpdaterController::CheckResult &result, const QString &currentVersion);

// The message box's title and rich text for a result.
struct UpdateNoticeText {
    QString title;
    QString text;
};
UpdateNoticeText updateNoticeText(const UpdaterController::CheckResult &result,
                                  const QString &currentVersion);

} // namespace quillo
