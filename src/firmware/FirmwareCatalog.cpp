#include "firmware/FirmwareCatalog.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace quillo {

namespace {

const QString kRepository = QStringLiteral("/Dirtywave/M8Firmware");
const QString kZipName = QStringLiteral("M8Firmware.zip");
// The cap on every answer of a check; a longer one is not what the repository serves.
constexpr qint64 kMaxTextBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kTimeout{60000};
constexpr qint64 kMaxZipBytes = 64LL * 1024 * 1024;

[[noreturn]] void fail(const QString &message)
{
    throw FirmwareCatalogError(FirmwareCatalogError::Kind::checkFailed, message);
}

[[noreturn]] void unexpected()
{
    fail(QStringLiteral("UNEXPECTED ANSWER FROM GITHUB"));
}

void checkStatus(int status)
{
    if (status == 429 || status == 403)
        fail(QStringLiteral("GITHUB IS BUSY \u2014 TRY LATER"));
    if (status != 200)
        fail(QStringLiteral("GITHUB ANSWERED %1").arg(status));
}

bool isHex40(const QString &text)
{
    if (text.size() != 40)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

} // namespace

FirmwareCatalog::FirmwareCatalog(std::shared_ptr<FirmwareTransport> transport, Endpoints endpoints)
    : m_transport(std::move(transport)), m_endpoints(std::move(endpoints))
{}

QUrl FirmwareCatalog::apiURL(const QString &path, const QString &query) const
{
    QUrl url = m_endpoints.api;
    url.setPath(url.path() + QStringLiteral("/repos") + kRepository + path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QUrl FirmwareCatalog::rawURL(const QString &commit, const QString &fileName) const
{
    QUrl url = m_endpoints.raw;
    url.setPath(url.path() + kRepository + u'/' + commit + u'/' + fileName);
    return url;
}

FirmwareResponse FirmwareCatalog::send(const FirmwareRequest &request, std::stop_token stop) const
{
    try {
        return m_transport->get(request, {}, stop);
    } catch (const FirmwareTransportError &error) {
        if (error.kind() == FirmwareTransportError::Kind::cancelled || stop.stop_requested())
            throw FirmwareCheckCancelled();
        // Past the request's cap: not what the repository serves.
        if (error.kind() == FirmwareTransportError::Kind::tooLarge)
            unexpected();
        fail(QStringLiteral("GITHUB NOT REACHABLE"));
    }
}

QString FirmwareCatalog::fetchText(const QString &commit, const QString &fileName,
                                   std::stop_token stop) const
{
    const FirmwareResponse response =
        send({rawURL(commit, fileName), {}, kTimeout, kMaxTextBytes}, stop);
    checkStatus(response.statusCode);
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    QString text = strict.decode(response.body);
    if (strict.hasError())
        unexpected();
    return text;
}

FirmwareCatalog::CheckResult FirmwareCatalog::check(const std::optional<FirmwareRelease> &previous,
                                                    const std::optional<QString> &etag,
                                                    std::stop_token stop) const
{
    const bool conditional = previous && etag;
    FirmwareRequest commitRequest{apiURL(QStringLiteral("/commits/main")),
                                  {{"Accept", "application/vnd.github.sha"}},
                                  kTimeout,
                                  kMaxTextBytes};
    if (conditional)
        commitRequest.headers.append({"If-None-Match", etag->toUtf8()});
    const FirmwareResponse commitAnswer = send(commitRequest, stop);
    if (commitAnswer.statusCode == 304) {
        if (!conditional)
            unexpected();
        return {*previous, etag};
    }
    checkStatus(commitAnswer.statusCode);
    const QString commit = QString::fromUtf8(commitAnswer.body).trimmed();
    if (!isHex40(commit))
        unexpected();
    std::optional<QString> newTag;
    if (const std::optional<QByteArray> tag = commitAnswer.header("ETag"))
        newTag = QString::fromUtf8(*tag);
    if (previous && previous->commit == commit)
        return {*previous, newTag};

    const std::optional<FirmwareVersion> version = FirmwareVersion::latestInChangelog(
        fetchText(commit, QStringLiteral("changelog.txt"), stop));
    if (!version)
        fail(QStringLiteral("CHANGELOG NOT UNDERSTOOD"));

    const FirmwareResponse entryAnswer =
        send({apiURL(QStringLiteral("/contents/") + kZipName, QStringLiteral("ref=") + commit),
              {{"Accept", "application/vnd.github+json"}},
              kTimeout,
              kMaxTextBytes},
             stop);
    checkStatus(entryAnswer.statusCode);
    const QJsonDocument document = QJsonDocument::fromJson(entryAnswer.body);
    const QJsonObject entry = document.object();
    const QJsonValue size = entry.value(QLatin1String("size"));
    const double sizeNumber = size.toDouble();
    if (!document.isObject() || entry.value(QLatin1String("type")) != QLatin1String("file") ||
        entry.value(QLatin1String("name")) != kZipName ||
        !isHex40(entry.value(QLatin1String("sha")).toString()) || !size.isDouble() ||
        std::trunc(sizeNumber) != sizeNumber || sizeNumber < 1 ||
        sizeNumber > static_cast<double>(kMaxZipBytes))
        unexpected();

    FirmwareRelease release;
    release.commit = commit;
    release.version = *version;
    release.zipBlobSHA = entry.value(QLatin1String("sha")).toString();
    release.zipSize = static_cast<qint64>(sizeNumber);
    release.eulaText = fetchText(commit, QStringLiteral("EULA.txt"), stop);
    release.eulaSHA256 = QString::fromLatin1(
        QCryptographicHash::hash(release.eulaText.toUtf8(), QCryptographicHash::Sha256).toHex());
    return {release, newTag};
}

} // namespace quillo
