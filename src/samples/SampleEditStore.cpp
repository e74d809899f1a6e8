/*
 * Keeps one JSON file per edited sample, plus an index in memory from source path to save time and
 * fingerprint size. Saves, removals and single loads pass through one writer thread in the order
 * they were posted, so a load sees the saves queued before it. The index is filled by a background
 * scan or by the first operation that needs it, and has no lock, so it belongs to the store's
 * thread. Hashing runs on separate workers. When a sample has moved, savedEdit finds its old edit
 * by size and hash and files it under the new path.
 */
#include "samples/SampleEditStore.h"

#include "core/AppNotifications.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "samples/Log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>

namespace quillo {

// One thread running work items in order. `sync` posts and waits, with the item's exception.
class SampleEditWriter
{
public:
    SampleEditWriter() : m_thread(QThread::create([this] { loop(); }))
    {
        // Set before the start, since Qt takes the system thread name from the object name when
        // the thread starts.
        m_thread->setObjectName(QStringLiteral("quillo.main.sample-edits"));
        // Started in the body, when the members that loop() uses have been constructed.
        m_thread->start();
    }

    // Runs what is queued, then ends the thread.
    ~SampleEditWriter()
    {
        {
            // The flag changes under the lock, so loop() cannot miss it between testing its
            // condition and going to sleep.
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread->wait();
    }

    // Returns without waiting. An exception leaving the item would leave the thread's function
    // too, so an item must catch its own, as the one in saveQueued does.
    void async(std::function<void()> item)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
        }
        m_wake.notify_one();
    }

    // Blocks until the items queued earlier and this one have run. Calling it from an item would
    // wait for the very thread that is running that item, and never return.
    template <typename Result> Result sync(std::function<Result()> item)
    {
        // A packaged_task can only be moved, but std::function needs something copyable, hence the
        // shared pointer. The task also catches the item's exception, which get() throws again on
        // the calling thread.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(item));
        std::future<Result> result = task->get_future();
        async([task] { (*task)(); });
        return result.get();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_ending || !m_items.empty(); });
                // Woken with an empty queue means the writer is ending. Testing the queue, not the
                // flag, is what lets the remaining items run first.
                if (m_items.empty())
                    return;
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            // Runs without the lock, so new items can be queued while a slow write is going on.
            item();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread;
};

namespace {

// A damaged file is logged and treated as no edit, so one bad file does not fail the caller.
std::optional<SavedSampleEdit> decode(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcSamples) << "A saved edit is unreadable:"
                             << (document.isObject() ? error.errorString() : "not an object");
        return std::nullopt;
    }
    try {
        return SavedSampleEditJson::fromJson(document.object());
    } catch (const std::exception &failure) {
        qCWarning(lcSamples) << "A saved edit is unreadable:" << failure.what();
        return std::nullopt;
    }
}

// Far above what a recipe with all its slices and inserts takes.
constexpr qint64 kMaxEditFileBytes = 16 * 1024 * 1024;

QByteArray readEditBytes(const QString &filePath)
{
    return FileOps::readSmallRegularFile(filePath, kMaxEditFileBytes).bytes;
}

std::optional<SavedSampleEdit> readEditFile(const QString &filePath)
{
    const QByteArray bytes = readEditBytes(filePath);
    // Empty bytes mean no edit and are not logged, unlike content that cannot be parsed.
    return bytes.isEmpty() ? std::nullopt : decode(bytes);
}

[[noreturn]] void throwFileError(const QString &what, const QString &path, const QString &reason)
{
    throw std::system_error(
        std::make_error_code(std::errc::io_error),
        (what + QLatin1Char(' ') + path + QStringLiteral(": ") + reason).toStdString());
}

// Size and modification time are part of the key, so a changed file misses the cached hash. A key
// looks like /a/b.wav|1024|1700000000.250; a missing file has size -1.
QString fingerprintKey(const QString &path, const QFileInfo &info)
{
    const QDateTime modified = info.lastModified();
    const double seconds =
        modified.isValid() ? static_cast<double>(modified.toMSecsSinceEpoch()) / 1000 : 0;
    return path + u'|' + QString::number(info.exists() ? info.size() : -1) + u'|' +
           QString::number(seconds, 'f', 3);
}

} // namespace

SampleEditStore::SampleEditStore(QString directory, QObject *parent)
    : QObject(parent), m_directory(std::move(directory)),
      m_writer(std::make_unique<SampleEditWriter>())
{
    // The folder is copied into the task, so the scan does not touch the store. A late result is
    // dropped when an index exists, because that one may already hold newer saves.
    m_workers.run([folder = m_directory](std::stop_token) { return buildIndex(folder); },
                  [this](Index built) {
                      // Installed only when no operation has needed the index meanwhile.
                      if (!m_index)
                          m_index = std::move(built);
                  });
}

// Defined here, where SampleEditWriter is a complete type, as destroying m_writer requires.
SampleEditStore::~SampleEditStore() = default;

SampleEditStore &SampleEditStore::shared()
{
    // Built once, on first use, and not deleted at exit. The first caller may be on another
    // thread, so the store is moved to the application's thread, where its queued callbacks must
    // run.
    static SampleEditStore *const store = [] {
        auto *made = new SampleEditStore(defaultDirectory());
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *store;
}

QString SampleEditStore::defaultDirectory()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative value is ignored in favour of the home folder. With /data/ the result
    // is /data/Quillo/edits.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome) + QStringLiteral("/Quillo/edits");
}

QString SampleEditStore::standardized(const QString &path)
{
    return PathRules::standardized(path);
}

// The hash gives a name of 64 hex digits whatever the length or characters of the path.
// Standardizing first makes different spellings of a path share a file. The path cannot be read
// back from the name, so buildIndex takes it from the content.
QString SampleEditStore::editFilePath(const QString &sourcePath) const
{
    const QByteArray digest =
        QCryptographicHash::hash(standardized(sourcePath).toUtf8(), QCryptographicHash::Sha256);
    return m_directory + u'/' + QString::fromLatin1(digest.toHex()) + QStringLiteral(".json");
}

// Builds the index on the calling thread if the background scan has not delivered yet, so the
// first call may block on reading the whole folder.
SampleEditStore::Index &SampleEditStore::index()
{
    if (!m_index)
        m_index = buildIndex(m_directory);
    return *m_index;
}

void SampleEditStore::post()
{
    AppNotifications::postSavedEditsDidChange(this);
}

// Waiting in the writer's queue makes the read see saves posted before it. Decoding then happens
// on the calling thread.
std::optional<SavedSampleEdit> SampleEditStore::readOnWriter(const QString &filePath)
{
    const QByteArray bytes =
        m_writer->sync<QByteArray>([filePath] { return readEditBytes(filePath); });
    return bytes.isEmpty() ? std::nullopt : decode(bytes);
}

std::optional<SavedSampleEdit> SampleEditStore::loadSavedEdit(const QString &sourcePath)
{
    return readOnWriter(editFilePath(sourcePath));
}

// Answers from the index without looking at the edit's file, so it is already true while a queued
// save is still unwritten.
bool SampleEditStore::hasSavedEdit(const QString &sourcePath)
{
    return index().contains(standardized(sourcePath));
}

QList<QPair<QString, QDateTime>> SampleEditStore::recentEdits()
{
    QList<QPair<QString, QDateTime>> list;
    for (auto it = index().cbegin(); it != index().cend(); ++it)
        list.append({it.key(), it->savedAt});
    // Newest first, with equal times ordered by path so that the order is stable between calls.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        // Code-point order (UTF-16 units would misplace characters beyond the BMP).
        return a.first.toUcs4() < b.first.toUcs4();
    });
    return list;
}

bool SampleEditStore::hasOrphanedEdit(qint64 size)
{
    for (auto it = index().cbegin(); it != index().cend(); ++it) {
        // An entry saved without a fingerprint has no size and so matches no number. The size is
        // compared first, which spares the file system checks for the other entries.
        if (it->size == size && availability(it.key(), m_mountInfoPath) == Availability::notFound)
            return true;
    }
    return false;
}

// Calls `done` before returning when the file is missing or its hash is cached, and otherwise
// later, from the worker's completion. Callers must cope with both.
void SampleEditStore::fingerprint(const QString &sourcePath, FingerprintDone done,
                                  std::stop_token stop)
{
    const QString path = standardized(sourcePath);
    const QFileInfo info(path);
    if (!info.exists()) {
        done(std::nullopt, std::make_exception_ptr(std::system_error(
                               std::make_error_code(std::errc::no_such_file_or_directory),
                               ("Could not examine " + path).toStdString())));
        return;
    }
    // Taken before the hashing, so if the file's size or time changes meanwhile, the result stays
    // under the old key and is not found for the new state.
    const QString key = fingerprintKey(path, info);
    if (const auto cached = m_fingerprints.constFind(key); cached != m_fingerprints.cend()) {
        done(*cached, nullptr);
        return;
    }
    // Success and failure each need the callback, so both handlers share it.
    auto shared = std::make_shared<FingerprintDone>(std::move(done));
    // The caller's stop and the store's shutdown both end the hashing.
    m_workers.run(
        [path, stop](std::stop_token own) {
            // Declared before the two callbacks that refer to it, so it is destroyed after them.
            std::stop_source both;
            std::stop_callback a(own, [&both] { both.request_stop(); });
            std::stop_callback b(stop, [&both] { both.request_stop(); });
            return FileFingerprint::compute(path, both.get_token());
        },
        [this, shared, key](const FileFingerprint &result) {
            m_fingerprints.insert(key, result);
            (*shared)(result, nullptr);
        },
        [shared](std::exception_ptr error) { (*shared)(std::nullopt, error); });
}

void SampleEditStore::writeEditFile(const SavedSampleEdit &edit, const QString &filePath,
                                    const QString &directory)
{
    if (!QDir().mkpath(directory))
        throwFileError(QStringLiteral("Could not create the folder"), directory,
                       QStringLiteral("mkdir failed"));
    const QByteArray bytes =
        QJsonDocument(SavedSampleEditJson::toJson(edit)).toJson(QJsonDocument::Compact);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the previous edit as it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throwFileError(QStringLiteral("Could not write"), filePath, file.errorString());
}

// Waits for the write, and a failure throws before the index changes. The edit's path becomes the
// index key as given, so it must already be standardized. No notification is posted here.
void SampleEditStore::save(const SavedSampleEdit &edit)
{
    const QString filePath = editFilePath(edit.sourcePath);
    m_writer->sync<void>(
        [edit, filePath, folder = m_directory] { writeEditFile(edit, filePath, folder); });
    index().insert(
        edit.sourcePath,
        {edit.savedAt, edit.fingerprint ? std::optional(edit.fingerprint->size) : std::nullopt});
}

void SampleEditStore::saveQueued(const SampleProcessing &processing,
                                 const TimeSignature &timeSignature,
                                 const std::optional<FileFingerprint> &fingerprint,
                                 const QDateTime &savedAt, const QString &sourcePath, SaveDone done)
{
    const SavedSampleEdit edit{standardized(sourcePath), savedAt, processing, timeSignature,
                               fingerprint};
    const QString filePath = editFilePath(edit.sourcePath);
    // Entered before the write, so the edit is listed at once. The completion below takes the
    // entry back if needed.
    index().insert(edit.sourcePath,
                   {savedAt, fingerprint ? std::optional(fingerprint->size) : std::nullopt});
    post();
    // The completion may run after the store is gone, so it checks this pointer first. `done` is
    // called either way.
    const QPointer<SampleEditStore> store(this);
    m_writer->async([edit, filePath, folder = m_directory, store, done = std::move(done)] {
        std::optional<QString> error;
        try {
            writeEditFile(edit, filePath, folder);
        } catch (const std::exception &failure) {
            error = QString::fromStdString(failure.what());
            qCWarning(lcSamples).noquote()
                << "Saving the edit of" << edit.sourcePath << "failed:" << *error;
        }
        // Back to the application's thread, because neither the index nor `done` may be touched
        // from the writer thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [edit, filePath, store, done, error] {
                // After a failed write the entry goes only if no file exists. An earlier save
                // still on disk remains a saved edit.
                if (error && store && !QFileInfo::exists(filePath)) {
                    store->index().remove(edit.sourcePath);
                    store->post();
                }
                if (done)
                    done(error);
            },
            Qt::QueuedConnection);
    });
}

std::optional<SavedSampleEdit> SampleEditStore::savedEdit(const QString &sourcePath,
                                                          const FileFingerprint &fingerprint)
{
    // A path with an edit of its own adopts nothing, so an existing edit is not replaced by that
    // of another file.
    if (loadSavedEdit(sourcePath))
        return std::nullopt;
    std::optional<SavedSampleEdit> winner;
    for (auto it = index().cbegin(); it != index().cend(); ++it) {
        // The cheap tests come first, and the edit's file is read only for those that pass. An
        // original on an unmounted drive is not taken as moved, since it may come back.
        if (it->size != fingerprint.size ||
            availability(it.key(), m_mountInfoPath) != Availability::notFound)
            continue;
        const std::optional<SavedSampleEdit> candidate = readOnWriter(editFilePath(it.key()));
        // The index knows only the size, so the hash from the edit's file decides. An equal size
        // alone does not prove equal content.
        if (!candidate || !candidate->fingerprint ||
            candidate->fingerprint->size != fingerprint.size ||
            candidate->fingerprint->sha256 != fingerprint.sha256)
            continue;
        // Several vanished files may have had the same content; the most recently saved edit wins.
        if (!winner || candidate->savedAt > winner->savedAt)
            winner = candidate;
    }
    if (!winner)
        return std::nullopt;
    // Keeps the original save time, so adoption does not move the edit to the top of the recent
    // list.
    const SavedSampleEdit adopted{standardized(sourcePath), winner->savedAt, winner->processing,
                                  winner->timeSignature, fingerprint};
    try {
        // The new file is written before the old one is removed, so a failure here leaves the
        // original edit in place.
        save(adopted);
    } catch (const std::exception &failure) {
        qCWarning(lcSamples) << "Could not adopt the saved edit:" << failure.what();
        return std::nullopt;
    }
    const QString oldFile = editFilePath(winner->sourcePath);
    m_writer->sync<void>([oldFile] { FileOps::removeItemIgnoringErrors(oldFile); });
    index().remove(winner->sourcePath);
    post();
    return adopted;
}

void SampleEditStore::updateFingerprint(const QString &sourcePath,
                                        const FileFingerprint &fingerprint)
{
    // Works on the stored edit, so its processing and save time stay the same. If saving fails,
    // the old file and index entry remain.
    std::optional<SavedSampleEdit> edit = loadSavedEdit(sourcePath);
    if (!edit)
        return;
    edit->fingerprint = fingerprint;
    try {
        save(*edit);
    } catch (const std::exception &failure) {
        qCWarning(lcSamples) << "Could not update the saved edit's fingerprint:" << failure.what();
    }
}

void SampleEditStore::removeEdit(const QString &sourcePath)
{
    const QString filePath = editFilePath(sourcePath);
    // Runs behind queued saves, so a save posted earlier cannot bring the file back after the
    // removal.
    m_writer->sync<void>([filePath] { FileOps::removeItemIgnoringErrors(filePath); });
    index().remove(standardized(sourcePath));
    post();
}

// Separates a file that is gone from one whose drive is not mounted, which decides whether its
// edit may be adopted.
SampleEditStore::Availability SampleEditStore::availability(const QString &path,
                                                            const QString &mountInfoPath)
{
    struct stat facts {
    };
    if (::stat(QFile::encodeName(path).constData(), &facts) == 0)
        return Availability::present;
    const QString root = MountTable::driveRoot(path);
    // The path lies under no drive root, so there is no drive to wait for.
    if (root.isEmpty())
        return Availability::notFound;
    // A drive root that is no mount point is an unplugged drive, even when a leftover empty
    // folder stands there.
    return MountTable::isMountPoint(root, mountInfoPath) ? Availability::notFound
                                                         : Availability::notMounted;
}

// Reads the folder without the store or its writer, so it can run on a worker. A missing folder
// gives an empty index, and files that cannot be decoded are left out.
SampleEditStore::Index SampleEditStore::buildIndex(const QString &directory)
{
    Index built;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        // Matches the lower-case ending that editFilePath writes.
        if (QFileInfo(path).suffix() != u"json")
            continue;
        const std::optional<SavedSampleEdit> edit = readEditFile(path);
        if (!edit)
            continue;
        built.insert(edit->sourcePath,
                     {edit->savedAt,
                      edit->fingerprint ? std::optional(edit->fingerprint->size) : std::nullopt});
    }
    return built;
}

void SampleEditStore::waitForPreloadForTests()
{
    m_workers.waitForIdle(std::chrono::seconds(30));
    // Waiting for the workers is not enough: the result is installed by a callback that this
    // thread still has to process.
    QCoreApplication::processEvents();
}

} // namespace quillo
