/*
 * Words the outcome of an update check and shows it without blocking the caller.
 * updateNoticeText() picks title and text by the result's kind, and showUpdateNotice() puts them
 * in a message box that deletes itself. The box reads its text as HTML, so values are escaped
 * before they go in.
 */
#include "app/UpdateNotice.h"

#include <QApplication>
#include <QMessageBox>

namespace quillo {

UpdateNoticeText updateNoticeText(const UpdaterController::CheckResult &result,
                                  const QString &currentVersion)
{
    using Kind = UpdaterController::CheckResult::Kind;
    switch (result.kind) {
    case Kind::newer:
        // One arg() call with all four values fills the places in a single pass, so a "%1" inside
        // a value is not replaced in turn.
        return {QStringLiteral("Update Available"),
                QStringLiteral("Quillo %1 is available (you have %2).<br><a href=\"%3\">%4</a>")
                    .arg(result.version.toHtmlEscaped(), currentVersion.toHtmlEscaped(),
                         result.url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         result.url.toDisplayString().toHtmlEscaped())};
    case Kind::upToDate:
        return {
            QStringLiteral("No Update"),
            QStringLiteral("Quillo %1 is the newest version.").arg(currentVersion.toHtmlEscaped())};
    case Kind::failed:
        break;
    }
    // Reached for a failed check, whose error text becomes the whole message.
    return {QStringLiteral("Could Not Check for Updates"), result.error.toHtmlEscaped()};
}

void showUpdateNotice(const UpdaterController::CheckResult &result, const QString &currentVersion)
{
    const UpdateNoticeText words = updateNoticeText(result, currentVersion);
    auto *box = new QMessageBox(
        result.kind == UpdaterController::CheckResult::Kind::failed ? QMessageBox::Warning
                                                                    : QMessageBox::Information,
        words.title, words.text, QMessageBox::Ok, QApplication::activeWindow());
    box->setTextFormat(Qt::RichText);
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // open() returns while the box is still showing, so it lives on the heap and frees itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace quillo
