#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

namespace quillo {

// The application's own folder of audio it made itself (chip-tune renders, samples taken out
// of modules or archives): finished renders move in, outside files are copied in without
// duplicates, old files are pruned. A plain value; any thread, one operation at a time per
// folder.
class GeneratedAudioStore
{
public:
    explicit GeneratedAudioStore(QString directory) : m_directory(std::move(directory)) {}

    // The store over defaultDirectory() that whoever is given no store uses (tests).
    static const GeneratedAudioStore &shared();
    // $XDG_DATA_HOME/Quillo/Generated.
    static QString defaultDirectory();
    // The store's fixed identity as the source folder of staged files.
    static const QUuid &folderID();

    const QString &directory() const { return m_directory; }

    // Moves the file at `path` into the folder under the sanitized `name` ("wav" when it has
    // no extension), or the first free "stem_N.ext"; returns the new path. Across file systems
    // it copies, then removes the original. Throws std::system_error.
    QString adopt(const QString &path, const QString &name) const;
    // Copies the file at `path` in under the sanitized `name` or the first "stem_N[.ext]" that
    // is free or already holds the same bytes (that one's date is renewed and it is reused);
    // returns its path. Throws std::system_error.
    QString importCopy(const QString &path, const QString &name) const;
    // Deletes the visible regular files last modified more than `ageSeconds` ago, except the
    // ones whose cleaned path is in `keep`; returns how many went. Never fails.
    int pruneOlderThan(double ageSeconds, const QSet<QString> &keep) const;

private:
    QString m_directory;
};

} // namespace quillo
