#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace quillo {

class AppSettings;
class LineText;
class M8Segmented;
class M8SettingsRow;
class M8Toggle;
struct M8SegmentedOption;

// Pieces the settings sections are made of. Every bound control writes the store at once and
// follows the store's key from then on, whoever writes it. GUI thread.
namespace settingsRows {

// A switch showing `read()`; a flip calls `write`; it follows `key`.
M8Toggle *toggle(AppSettings &settings, const QString &key, std::function<bool()> read,
                 std::function<void(bool)> write);
// A segmented control over `options`, selecting `read()`; choosing calls `write`; it follows
// `key`.
M8Segmented *segmented(AppSettings &settings, const QString &key,
                       const QList<M8SegmentedOption> &options, std::function<QVariant()> read,
                       std::function<void(const QVariant &)> write);
// Sets the row's description text; an empty text hides it. The row must have been built with
// a description.
void setDescription(M8SettingsRow *row, const QString &text);
// The read-only path well: one monospaced line of `path`, cut in the middle, at most 320 wide.
LineText *pathWell(const QString &path, QWidget *parent = nullptr);
// The row labelled `label` among the children of `root`; null when there is none.
M8SettingsRow *findRow(const QWidget *root, const QString &label);
// The version this program shows: its version, then its build in parentheses ("?" unknown).
QString versionText();

} // namespace settingsRows
} // namespace quillo
