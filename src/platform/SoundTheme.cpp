/*
 * Turns a system sound name into the path of a readable sound file. find() maps the name through a
 * fixed table, refuses a result that is not a plain file name, then tries each data folder with
 * each extension and takes the first hit. Nothing is cached between calls, so a changed
 * environment or a newly installed file counts from the next call.
 */
#include "platform/SoundTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace quillo::SoundTheme {

namespace {

// The classic alert sounds and the freedesktop sound closest to each.
const QHash<QString, QString> kThemeNames = {
    {QStringLiteral("Basso"), QStringLiteral("dialog-error")},
    {QStringLiteral("Blow"), QStringLiteral("window-attention")},
    {QStringLiteral("Bottle"), QStringLiteral("message-new-instant")},
    {QStringLiteral("Frog"), QStringLiteral("window-question")},
    {QStringLiteral("Funk"), QStringLiteral("dialog-warning")},
    {QStringLiteral("Glass"), QStringLiteral("complete")},
    {QStringLiteral("Hero"), QStringLiteral("service-login")},
    {QStringLiteral("Morse"), QStringLiteral("message")},
    {QStringLiteral("Ping"), QStringLiteral("bell")},
    {QStringLiteral("Pop"), QStringLiteral("message-new-instant")},
    {QStringLiteral("Purr"), QStringLiteral("dialog-information")},
    {QStringLiteral("Sosumi"), QStringLiteral("dialog-warning")},
    {QStringLiteral("Submarine"), QStringLiteral("device-added")},
    {QStringLiteral("Tink"), QStringLiteral("audio-volume-change")},
};

// The order is the order of preference within one folder.
const QStringList kExtensions = {QStringLiteral(".oga"), QStringLiteral(".ogg"),
                                 QStringLiteral(".wav")};

// A theme name is one file name without a path: letters, digits, "-", "_" and ".", not
// beginning with ".".
bool isPlainName(const QString &name)
{
    // Refusing a leading dot also rules out "." and "..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        // isLetterOrNumber() accepts letters of other scripts too, so the limit of 128 narrows it
        // to ASCII. A slash fails the test, which keeps the path built in find() inside the theme
        // folder.
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') ||
               c == QLatin1Char('_') || c == QLatin1Char('.');
    });
}

QStringList absoluteFolders(const QString &list)
{
    QStringList folders;
    // Empty and relative entries are dropped: "/usr/share::share" gives just "/usr/share".
    for (const QString &folder : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(QDir::cleanPath(folder));
    }
    return folders;
}

} // namespace

QString themeName(const QString &systemName)
{
    // The second argument is the fallback, so a name missing from the table comes back unchanged.
    return kThemeNames.value(systemName, systemName);
}

QStringList dataFolders()
{
    // An unset, empty or relative value is not an absolute path and leads to the default under the
    // home folder.
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    QStringList folders = {QDir::isAbsolutePath(home)
                               ? QDir::cleanPath(home)
                               : QDir::homePath() + QLatin1String("/.local/share")};
    QStringList system = absoluteFolders(qEnvironmentVariable("XDG_DATA_DIRS"));
    // The defaults also apply when the variable is set but holds no absolute path.
    if (system.isEmpty())
        system = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    folders += system;
    // The first occurrence stays, so a folder listed twice keeps its higher rank and is searched
    // once.
    folders.removeDuplicates();
    return folders;
}

std::optional<QString> find(const QString &systemName)
{
    const QString name = themeName(systemName);
    if (!isPlainName(name))
        return std::nullopt;
    for (const QString &folder : dataFolders()) {
        const QString stem = folder + QLatin1String("/sounds/freedesktop/stereo/") + name;
        // The folder outranks the extension: complete.wav in ~/.local/share wins over complete.oga
        // in /usr/share.
        for (const QString &extension : kExtensions) {
            const QFileInfo file(stem + extension);
            if (file.isFile() && file.isReadable())
                return file.filePath();
        }
    }
    return std::nullopt;
}

} // namespace quillo::SoundTheme
