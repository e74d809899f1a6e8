/*
 * Makes a uniquely named folder at the top of a card, adds its path to a command's arguments and
 * deletes it on destruction. The constructor first clears every folder with the same prefix, so
 * two objects must not overlap on one card: the second would delete the first one's folder.
 */
#include "core/CardScratchFolder.h"

#include "core/FileOps.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quillo {

CardScratchFolder::CardScratchFolder(const QString &cardRoot)
{
    removeLeftovers(cardRoot);
    m_path = QDir::cleanPath(cardRoot) + u'/' + kPrefix +
             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Only the last path component is created, so the card root must exist. After a throw the
    // destructor does not run.
    if (::mkdir(QFile::encodeName(m_path).constData(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "Could not create the folder " + m_path.toStdString());
}

CardScratchFolder::~CardScratchFolder()
{
    FileOps::removeItemIgnoringErrors(m_path);
}

QStringList CardScratchFolder::withTempDir(QStringList arguments) const
{
    // An empty list takes the option at index 0, since index 1 would lie past its end.
    arguments.insert(qMin<qsizetype>(1, arguments.size()), QStringLiteral("--temp-dir=") + m_path);
    return arguments;
}

void CardScratchFolder::removeLeftovers(const QString &cardRoot)
{
    const QDir root(cardRoot);
    for (const QString &name :
         root.entryList({kPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot | QDir::CaseSensitive))
        FileOps::removeItemIgnoringErrors(root.filePath(name));
}

} // namespace quillo
