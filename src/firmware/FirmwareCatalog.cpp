/*
 * Finds the newest firmware release in a GitHub repository, then downloads and stages its archive.
 * check() asks for the commit of main and, when that is new, reads the changelog, the archive's
 * directory entry and the licence at that same commit, so the parts of a release belong together.
 * download() takes that release, proves the archive by the length and blob id recorded in it,
 * unpacks into a partial folder and renames that into place. Requests pass through send(), which
 * sets the deadline and turns transport errors into the catalogue's own exceptions.
 */
#include "firmware/FirmwareCatalog.h"

#include "chip/ZipArchive.h"
#include "core/FileOps.h"
#include "firmware/FirmwareCardWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace quillo {

namespace {

const QString kRepository = QStringLiteral("/Dirtywave/M8Firmware");
const QString kZipName = QStringLiteral("M8Firmware.zip");
// The cap on every answer of a check; a longer one is not what the repository serves.
constexpr qint64 kMaxTextBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kTimeout{60000};
// Bounds the size check() accepts from the repository, and so the download held in memory, because
// that size becomes the request's cap.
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
    // GitHub answers 403 as well as 429 when a rate limit is reached, so both ask the user to
    // wait.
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

std::chrono::milliseconds FirmwareDeadline::forBytes(qint64 bytes) const
{
    // The clamps keep the division defined for a zero or negative rate and the result no shorter
    // than the floor.
    const qint64 rate = std::max<qint64>(1, slowestBytesPerSecond);
    const qint64 size = std::max<qint64>(0, bytes);
    // Dividing first keeps the products small, and the remainder adds the part of a second. With
    // the defaults, 20,000 bytes give 1000 + 3616 * 1000 / 16384 = 1220 ms on top of two minutes.
    return floor + std::chrono::milliseconds(size / rate * 1000 + size % rate * 1000 / rate);
}

FirmwareCatalog::FirmwareCatalog(std::shared_ptr<FirmwareTransport> transport, Endpoints endpoints,
                                 FirmwareDeadline deadline)
    : m_transport(std::move(transport)), m_endpoints(std::move(endpoints)), m_deadline(deadline)
{}

QUrl FirmwareCatalog::apiURL(const QString &path, const QString &query) const
{
    QUrl url = m_endpoints.api;
    // Appends to the endpoint's own path, so an endpoint served below a path prefix works too.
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

FirmwareResponse FirmwareCatalog::send(const FirmwareRequest &request, std::stop_token stop,
                                       const FirmwareTransport::Progress &progress,
                                       const QString &overCap) const
{
    FirmwareRequest timed = request;
    timed.deadline = m_deadline.forBytes(request.maxBytes);
    try {
        return m_transport->get(timed, progress, stop);
    } catch (const FirmwareTransportError &error) {
        // A stop that arrives while the transport fails for another reason still counts as a
        // cancellation, not as an error to show.
        if (error.kind() == FirmwareTransportError::Kind::cancelled || stop.stop_requested())
            throw FirmwareCheckCancelled();
        if (error.kind() == FirmwareTransportError::Kind::tooLarge)
            fail(overCap);
        fail(QStringLiteral("GITHUB NOT REACHABLE"));
    }
}

QString FirmwareCatalog::fetchText(const QString &commit, const QString &fileName,
                                   std::stop_token stop) const
{
    const FirmwareResponse response =
        send({rawURL(commit, fileName), {}, kTimeout, kMaxTextBytes}, stop);
    checkStatus(response.statusCode);
    // Stateless makes a sequence cut off at the end an error. ConvertInitialBom keeps a leading
    // byte order mark in the text, so encoding it again gives the served bytes, which the licence
    // digest in check() relies on.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    QString text = strict.decode(response.body);
    // The decoder does its work when its result becomes a QString, so the error flag has a meaning
    // only after that line.
    if (strict.hasError())
        unexpected();
    return text;
}

FirmwareCatalog::CheckResult FirmwareCatalog::check(const std::optional<FirmwareRelease> &previous,
                                                    const std::optional<QString> &etag,
                                                    std::stop_token stop) const
{
    // The ETag is sent only together with a stored release, because a 304 has no body and the
    // answer must then come from `previous`.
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
    // The same commit under a new or missing ETag: the stored release still holds, and the caller
    // gets the tag of this answer for its next check.
    if (previous && previous->commit == commit)
        return {*previous, newTag};

    const std::optional<FirmwareVersion> version = FirmwareVersion::latestInChangelog(
        fetchText(commit, QStringLiteral("changelog.txt"), stop));
    if (!version)
        fail(QStringLiteral("CHANGELOG NOT UNDERSTOOD"));

    // Asks for the entry at `commit` and not at main, so a push during the check cannot mix two
    // releases.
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
    // JSON numbers arrive as doubles, so a fractional size such as 12.5 is refused here before the
    // cast. A body that is not an object gives an empty entry and fails as well.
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
    // Hashes the text as UTF-8, which equals the digest of the served bytes and so compares with
    // the one download() takes from the raw file.
    release.eulaSHA256 = QString::fromLatin1(
        QCryptographicHash::hash(release.eulaText.toUtf8(), QCryptographicHash::Sha256).toHex());
    return {release, newTag};
}

QString gitBlobSHA1(const QByteArray &content)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The length is part of the hashed header: the content "abc" is hashed as "blob 3", a zero
    // byte, then "abc".
    hash.addData("blob " + QByteArray::number(content.size()) + '\0');
    hash.addData(content);
    return QString::fromLatin1(hash.result().toHex());
}

QString stagedFolderName(const FirmwareVersion &version, const QString &commit)
{
    QString name =
        QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
    if (version.letter)
        name += *version.letter;
    // The start of the commit keeps two commits that carry the same version in different folders.
    return name + u'-' + commit.left(7);
}

namespace {

const QString kEulaName = QStringLiteral("EULA.txt");
constexpr qint64 kMaxBinBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxEulaBytes = 1024 * 1024;

// notReady is for an archive whose contents do not fit the release; retryLater is for a transfer
// that failed or did not match.
[[noreturn]] void notReady(const QString &message)
{
    throw FirmwareCatalogError(FirmwareCatalogError::Kind::notReady, message);
}

[[noreturn]] void retryLater(const QString &message)
{
    throw FirmwareCatalogError(FirmwareCatalogError::Kind::retryLater, message);
}

[[noreturn]] void throwErrno(int code, const QString &what)
{
    throw std::system_error(code, std::generic_category(), what.toStdString());
}

// The one firmware file of each model, in model order.
QList<std::pair<FirmwareModel, ZipArchive::Entry>> pickBins(const ZipArchive::Directory &directory,
                                                            const FirmwareVersion &expected)
{
    QMap<FirmwareModel, QList<ZipArchive::Entry>> found;
    for (const ZipArchive::Entry &entry : directory.entries) {
        if (entry.isDirectory || entry.path.size() != 3 ||
            entry.path[0] != QLatin1String("Firmware"))
            continue;
        const std::optional<FirmwareBinName> name = FirmwareBinName::fromFileName(entry.path[2]);
        if (!name || entry.path[1] != firmwareModelFolderName(name->model))
            continue;
        // A recognised file of another version rejects the whole archive instead of being skipped,
        // since changelog and archive then disagree.
        if (name->version != expected)
            notReady(QStringLiteral("FIRMWARE %1 IN THE ZIP, %2 IN THE CHANGELOG")
                         .arg(name->version.description(), expected.description()));
        if (entry.size < 1 || entry.size > kMaxBinBytes)
            notReady(QStringLiteral("FIRMWARE FILE TOO LARGE"));
        found[name->model].append(entry);
    }
    QList<std::pair<FirmwareModel, ZipArchive::Entry>> bins;
    for (const FirmwareModel model : kFirmwareModels) {
        // Refuses a missing model and a duplicate alike: value() gives an empty list for a model
        // that was not found.
        if (found.value(model).size() != 1)
            notReady(QStringLiteral("NO SINGLE MODEL:%1 FILE IN THE ZIP")
                         .arg(firmwareModelRawValue(model).right(2)));
        bins.append({model, found.value(model).front()});
    }
    return bins;
}

// The whole file just extracted, at most `maxBytes`.
QByteArray readBack(const QString &path, qint64 maxBytes)
{
    // A file past the limit is not reported as a system error; the bytes go back to the caller,
    // which compares the length of the firmware files itself.
    FileOps::SmallFile file = FileOps::readSmallRegularFile(path, maxBytes);
    if (file.error && file.error != std::errc::file_too_large)
        throw std::system_error(file.error, path.toStdString());
    return file.bytes;
}

void makeReadable(const QString &path)
{
    // Sets the mode explicitly, so it depends neither on the umask nor on how the file was
    // created.
    if (::chmod(QFile::encodeName(path).constData(), 0644) != 0)
        throwErrno(errno, path);
}

} // namespace

StagedFirmware FirmwareCatalog::download(const FirmwareRelease &release, const QString &stagingRoot,
                                         const FirmwareTransport::Progress &progress,
                                         std::stop_token stop) const
{
    const QString didNotMatch = QStringLiteral("DOWNLOAD DID NOT MATCH \u2014 TRY LATER");
    FirmwareResponse answer;
    try {
        // The release's size is also the cap, so a longer answer fails in send() with the mismatch
        // text.
        answer = send({rawURL(release.commit, kZipName), {}, kTimeout, release.zipSize}, stop,
                      progress, didNotMatch);
    } catch (const FirmwareCatalogError &error) {
        // send() reports checkFailed, which belongs to a check, so the kind is changed and the
        // text kept. A cancellation is another type and passes through.
        retryLater(error.message());
    }
    if (answer.statusCode != 200)
        retryLater(QStringLiteral("DOWNLOAD FAILED \u2014 TRY LATER"));
    // The length first: a short body is refused without hashing.
    if (answer.body.size() != release.zipSize || gitBlobSHA1(answer.body) != release.zipBlobSHA)
        retryLater(didNotMatch);
    if (stop.stop_requested())
        throw FirmwareCheckCancelled();

    const ZipArchive::DataSource archive(answer.body);
    ZipArchive::Directory directory;
    try {
        directory = ZipArchive::readDirectory(archive);
    } catch (const std::exception &) {
        notReady(QStringLiteral("FIRMWARE ZIP NOT UNDERSTOOD"));
    }
    const auto bins = pickBins(directory, release.version);
    const auto eula = std::find_if(
        directory.entries.cbegin(), directory.entries.cend(), [](const ZipArchive::Entry &entry) {
            // The licence must lie at the top of the archive, as its path has that single
            // component.
            return entry.path == QStringList{kEulaName} && !entry.isDirectory;
        });
    if (eula == directory.entries.cend() || eula->size > kMaxEulaBytes)
        notReady(QStringLiteral("FIRMWARE ZIP HAS NO EULA"));

    if (!QDir().mkpath(stagingRoot))
        throwErrno(errno ? errno : EIO, stagingRoot);
    const QString folderName = stagedFolderName(release.version, release.commit);
    const QString finalFolder = stagingRoot + u'/' + folderName;
    // Lies beside the final folder, so moving it into place is a rename within `stagingRoot`. The
    // UUID keeps it apart from the remains of an earlier run.
    const QString partial = finalFolder + QStringLiteral(".partial-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(partial).constData(), 0755) != 0)
        throwErrno(errno, partial);

    StagedFirmware staged;
    try {
        for (const auto &[model, entry] : bins) {
            const QString path = partial + u'/' + entry.path.back();
            ZipArchive::extract(entry, archive, path);
            makeReadable(path);
            // Size and digest are taken from the file on disk, so they describe what was really
            // staged.
            const QByteArray bytes = readBack(path, entry.size);
            if (bytes.size() != entry.size)
                notReady(QStringLiteral("FIRMWARE ZIP IS DAMAGED"));
            staged.bins.insert(firmwareModelRawValue(model),
                               {entry.path.back(), sha256Hex(bytes), bytes.size()});
        }
        const QString eulaPath = partial + u'/' + kEulaName;
        ZipArchive::extract(*eula, archive, eulaPath);
        makeReadable(eulaPath);
        const QByteArray eulaBytes = readBack(eulaPath, kMaxEulaBytes);
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        staged.eulaText = strict.decode(eulaBytes);
        if (strict.hasError())
            notReady(QStringLiteral("FIRMWARE ZIP HAS NO EULA"));
        staged.eulaSHA256 = sha256Hex(eulaBytes);

        // flush() brings out a failed write, such as on a full disk, while it can still be
        // reported; close() returns nothing.
        QFile zip(partial + u'/' + kZipName);
        if (!zip.open(QIODevice::WriteOnly) || zip.write(answer.body) != answer.body.size() ||
            !zip.flush())
            throwErrno(EIO, zip.fileName());
        zip.close();
        makeReadable(zip.fileName());
        // The last point where a stop is honoured: from here the folders are swapped and the
        // staging runs to its end.
        if (stop.stop_requested())
            throw FirmwareCheckCancelled();

        // The old folder of that name is set aside, not removed, until the new one is in place.
        QString aside;
        // exists() follows links and answers false for a dangling one, which would still occupy
        // the name, hence the second test.
        if (QFileInfo::exists(finalFolder) || QFileInfo(finalFolder).isSymLink()) {
            aside = finalFolder + QStringLiteral(".old-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            if (const int error = FileOps::renameExclusive(finalFolder, aside))
                throwErrno(error, finalFolder);
        }
        // On failure the old folder gets its name back, and the handler below removes the partial
        // one.
        if (const int error = FileOps::renameExclusive(partial, finalFolder)) {
            if (!aside.isEmpty())
                FileOps::renameExclusive(aside, finalFolder);
            throwErrno(error, finalFolder);
        }
        if (!aside.isEmpty())
            FileOps::removeItemIgnoringErrors(aside);
    } catch (const ZipArchive::Failure &failure) {
        FileOps::removeItemIgnoringErrors(partial);
        notReady(failure.text());
    } catch (...) {
        FileOps::removeItemIgnoringErrors(partial);
        throw;
    }

    // Reached only after the new folder is in place, so a failed download keeps the earlier one.
    // Hidden and System also list dot names and broken links. Partial folders go too, so one
    // download at a time may use a `stagingRoot`.
    const QStringList left =
        QDir(stagingRoot)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : left) {
        if (name != folderName)
            FileOps::removeItemIgnoringErrors(stagingRoot + u'/' + name);
    }

    staged.commit = release.commit;
    staged.blobSHA = release.zipBlobSHA;
    staged.version = release.version;
    staged.folderName = folderName;
    return staged;
}

} // namespace quillo
