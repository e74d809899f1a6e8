#include "core/CardPathResolver.h"

#include "core/UnicodeText.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#include <utility>

namespace quillo {

namespace {

QString matchKey(const QString &name)
{
    return UnicodeText::precomposed(name).toCaseFolded();
}

} // namespace

CardPathResolver::CardPathResolver(QString root) : m_root(std::move(root))
{}

const std::optional<CardPathResolver::Folder> &CardPathResolver::folder(const QString &relative)
{
    const auto found = m_folders.constFind(relative);
    if (found != m_folders.constEnd())
        return *found;

    const QString path = relative.isEmpty() ? m_root : m_root + u'/' + relative;
    std::error_code error;
    std::filesystem::directory_iterator it(QFile::encodeName(path).toStdString(), error);
    Folder listing;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const QString name = QFile::decodeName(it->path().filename().native().c_str());
        listing.names.insert(name);
        const QString key = matchKey(name);
        const auto known = listing.byKey.find(key);
        if (known == listing.byKey.end())
            listing.byKey.insert(key, name);
        else if (UnicodeText::scalarLess(name, *known))
            *known = name;
    }
    std::optional<Folder> result;
    if (!error)
        result = std::move(listing);
    return *m_folders.insert(relative, std::move(result));
}

std::optional<QString> CardPathResolver::resolve(QStringView relative)
{
    const QList<QStringView> components = relative.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return std::nullopt;
    QString resolved;
    for (const QStringView component : components) {
        const std::optional<Folder> &listing = folder(resolved);
        if (!listing)
            return std::nullopt;
        const QString wanted = component.toString();
        QString actual;
        if (listing->names.contains(wanted))
            actual = wanted;
        else
            actual = listing->byKey.value(matchKey(wanted));
        if (actual.isEmpty())
            return std::nullopt;
        resolved = resolved.isEmpty() ? actual : resolved + u'/' + actual;
    }
    return resolved;
}

} // namespace quillo
