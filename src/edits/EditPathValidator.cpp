#include "edits/EditPathValidator.h"

#include "core/Cancellation.h"
#include "core/PathRules.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo::EditPathValidator {

namespace {

QString textFor(Error::Kind kind, const QString &payload)
{
    switch (kind) {
    case Error::Kind::notRooted:
        return QStringLiteral("Path must start with '/': ") + payload;
    case Error::Kind::containsTraversal:
        return QStringLiteral("Path contains '..': ") + payload;
    case Error::Kind::emptyComponent:
        return QStringLiteral("Path has empty component (e.g. //): ") + payload;
    case Error::Kind::nullByte:
        return QStringLiteral("Path contains null byte: ") + payload;
    case Error::Kind::driveLetter:
        return QStringLiteral("Path has Windows drive letter: ") + payload;
    case Error::Kind::invalidComponent:
        return QStringLiteral("Invalid path component: ") + payload;
    case Error::Kind::contentsDiffer:
        return QStringLiteral("Copied content does not match the source file.");
    }
    return {};
}

// A descriptor closed on every way out.
class ReadFile
{
public:
    explicit ReadFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), path.toStdString());
    }
    ~ReadFile() { ::close(m_fd); }
    ReadFile(const ReadFile &) = delete;
    ReadFile &operator=(const ReadFile &) = delete;

    // Fills up to `buffer.size()` bytes unless the file ends first; returns the count.
    size_t read(std::vector<char> &buffer, const QString &path)
    {
        size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(m_fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category(), path.toStdString());
            }
            if (got == 0)
                break;
            filled += size_t(got);
        }
        return filled;
    }

private:
    int m_fd;
};

} // namespace

Error::Error(Kind kind, QString payload)
    : m_kind(kind), m_payload(std::move(payload)), m_text(textFor(m_kind, m_payload)),
      m_what(m_text.toStdString())
{}

void validate(const QString &path)
{
    if (path.contains(QChar(0)))
        throw Error(Error::Kind::nullByte, path);
    if (!path.startsWith(u'/'))
        throw Error(Error::Kind::notRooted, path);
    const QStringList pieces = path.split(u'/');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (piece.isEmpty())
            throw Error(Error::Kind::emptyComponent, path);
        if (piece == u".." || piece == u"." || piece.contains(u'\\'))
            throw Error(Error::Kind::containsTraversal, path);
        if (piece.size() >= 2 && piece[1] == u':' && piece[0].isLetter())
            throw Error(Error::Kind::driveLetter, path);
    }
}

void validateComponent(const QString &component)
{
    if (component.isEmpty() || component == u"." || component == u".." ||
        component.contains(u'/') || component.contains(u'\\') || component.contains(QChar(0)))
        throw Error(Error::Kind::invalidComponent, component);
}

QString normalized(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("/");
    QString text = path;
    text.replace(u'\\', u'/');
    text = text.normalized(QString::NormalizationForm_C);
    if (!text.startsWith(u'/'))
        text.prepend(u'/');
    while (text.contains(QStringLiteral("//")))
        text.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    return text;
}

bool samePath(const QString &a, const QString &b)
{
    return normalized(a).compare(normalized(b), Qt::CaseInsensitive) == 0;
}

std::optional<QString> cardRelativePath(const QString &file, const QString &root)
{
    const QString filePath = PathRules::canonicalPath(file);
    const QString rootPath = PathRules::canonicalPath(root);
    if (filePath.isEmpty() || rootPath.isEmpty())
        return std::nullopt;
    if (filePath == rootPath)
        return QStringLiteral("/");
    const QString prefix = rootPath == u"/" ? rootPath : rootPath + u'/';
    if (!filePath.startsWith(prefix))
        return std::nullopt;
    return normalized(filePath.mid(rootPath == u"/" ? 0 : rootPath.size()));
}

void verifySameContents(const QString &first, const QString &second, std::stop_token stop)
{
    constexpr size_t kChunk = 1 << 20;
    ReadFile a(first);
    ReadFile b(second);
    throwIfStopped(stop);
    std::vector<char> chunkA(kChunk);
    std::vector<char> chunkB(kChunk);
    for (;;) {
        const size_t gotA = a.read(chunkA, first);
        const size_t gotB = b.read(chunkB, second);
        if (gotA != gotB || std::memcmp(chunkA.data(), chunkB.data(), gotA) != 0)
            throw Error(Error::Kind::contentsDiffer, {});
        if (gotA == 0)
            return;
        throwIfStopped(stop);
    }
}

} // namespace quillo::EditPathValidator
