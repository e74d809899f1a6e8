#pragma once

#include <QString>

#include <memory>

namespace quillo::test {

// A file system mounted on a folder for one test and always unmounted (lazily) when the
// guard goes away. Mounting needs root; callers skip their test with the reason otherwise.
class ScopedMount
{
public:
    // Mounts a fresh file system of `type` ("tmpfs", "ramfs") on `folder`. Nothing, with
    // `whyNot` set, when it cannot be mounted.
    static std::unique_ptr<ScopedMount> fileSystem(const QString &type, const QString &folder,
                                                   QString *whyNot);
    // The same, mounted read-only: nothing, root included, writes in it.
    static std::unique_ptr<ScopedMount> readOnlyFileSystem(const QString &type,
                                                           const QString &folder, QString *whyNot);
    // Makes the folder `source` appear at `folder` as well (a bind mount).
    static std::unique_ptr<ScopedMount> bind(const QString &source, const QString &folder,
                                             QString *whyNot);

    ~ScopedMount();
    ScopedMount(const ScopedMount &) = delete;
    ScopedMount &operator=(const ScopedMount &) = delete;

    const QString &folder() const { return m_folder; }

private:
    explicit ScopedMount(QString folder) : m_folder(std::move(folder)) {}

    QString m_folder;
};

} // namespace quillo::test
