#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace quillo::test {

// A file manager as the desktop's org.freedesktop.FileManager1 service: export it on a test
// bus at /org/freedesktop/FileManager1 and it records what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown; // the URIs of every ShowItems call, in order

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId);
};

} // namespace quillo::test
