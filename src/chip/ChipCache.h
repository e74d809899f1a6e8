#pragma once

#include <QString>
#include <QStringList>

namespace quillo {

// The chip-cache folders the session has open (a module listed like a folder, a folder being
// filled): the prune leaves them alone. Counted: each open() is ended by one close(). Paths
// are kept absolute and cleaned. Any thread.
class OpenChipFolders
{
public:
    static void open(const QString &folder);
    static void close(const QString &folder);
    static QStringList paths();

    // Holds one folder open for its lifetime.
    class Hold
    {
    public:
        explicit Hold(QString folder);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        QString m_folder;
    };
};

// How many callers wait for the module-sample extraction running into `folder` (the ones that
// came while it ran). Any thread.
int waitingModuleExtractions(const QString &folder);

} // namespace quillo
