/*
 * Turns the installed LV2 plug-ins into a sorted, searchable list, watches their folders, and
 * keeps a peak value per key in the settings. load() and matching() hold no state: the caller
 * keeps the vector from load() and hands it to matching(). The watcher works apart from them; it
 * turns inotify events into a signal, after which a listener has to call load() again. One watch
 * number can stand in both m_folders and m_awaited, since inotify gives a folder one watch per
 * descriptor.
 */
#include "audio/EffectCatalog.h"

#include "platform/Lv2Host.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSocketNotifier>
#include <QStringList>

#include <sys/inotify.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace quillo {
namespace EffectCatalog {
namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr std::uint32_t kBundleEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// Lower-cased, letters, digits and spaces only.
QString normalized(const QString &text)
{
    // Other characters are dropped, not replaced by a space, so "EQ-8" becomes "eq8" and is found
    // with or without the hyphen.
    QString result;
    const QString lower = text.toLower();
    result.reserve(lower.size());
    for (const QChar c : lower)
        if (c.isLetterOrNumber() || c == QLatin1Char(' '))
            result.append(c);
    return result;
}

} // namespace

std::vector<Entry> load()
{
    std::vector<Entry> entries;
    for (const Lv2PluginInfo &info : Lv2Plugin::installed()) {
        if (info.audioInputs == 0 || info.audioOutputs == 0 || info.instrument)
            continue;
        Entry entry;
        entry.name = info.name;
        entry.manufacturerName = info.author;
        entry.uri = info.uri;
        entries.push_back(std::move(entry));
    }
    const auto key = [](const Entry &entry) {
        return std::pair{QString::fromStdString(entry.manufacturerName).toLower(),
                         QString::fromStdString(entry.name).toLower()};
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry &a, const Entry &b) { return key(a) < key(b); });
    return entries;
}

std::vector<Entry> matching(const std::vector<Entry> &entries, const QString &query)
{
    // A piece of punctuation alone disappears here, so the query "-" counts as empty and gives
    // back the whole list.
    QStringList pieces;
    for (const QString &piece : query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (const QString kept = normalized(piece); !kept.isEmpty())
            pieces.append(kept);
    if (pieces.isEmpty())
        return entries;
    std::vector<Entry> found;
    for (const Entry &entry : entries) {
        // The pieces hold no spaces, so the space between the two parts keeps a match from running
        // across the join. Pieces may match in different parts: "acme verb" finds "Reverb" by
        // "Acme".
        const QString text = normalized(QString::fromStdString(entry.name) + QLatin1Char(' ') +
                                        QString::fromStdString(entry.manufacturerName));
        if (std::all_of(pieces.begin(), pieces.end(),
                        [&](const QString &piece) { return text.contains(piece); }))
            found.push_back(entry);
    }
    return found;
}

// If inotify cannot be opened, no notifier is made and the object never emits. The descriptor has
// to be non-blocking because readEvents() reads until nothing is left. Results of watchFolder()
// are ignored here, as folders found at the start are no change to report.
RegistrationWatcher::RegistrationWatcher(QObject *parent) : QObject(parent)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    for (const std::string &folder : Lv2Plugin::searchFolders())
        watchFolder(folder);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RegistrationWatcher::readEvents);
}

RegistrationWatcher::~RegistrationWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RegistrationWatcher::watch(const std::string &path, std::uint32_t mask)
{
    // Watching a folder a second time returns the same number and, without IN_MASK_ADD, would
    // replace its mask. A search folder can also be the folder above an awaited one, so both masks
    // must hold.
    const int wd = inotify_add_watch(m_fd, path.c_str(), mask | IN_MASK_ADD);
    if (wd >= 0)
        m_folders[wd] = path;
}

// Climbs to the nearest existing folder, watches it and looks again, until the folder is reached
// or nothing has moved. With /a/b/c wanted and just /a present, it waits on /a; once /a/b is made,
// readEvents() calls it again and the wait moves there. If that watch fails, it gives up with
// false.
bool RegistrationWatcher::watchFolder(const std::string &folder)
{
    namespace fs = std::filesystem;
    // The folder itself when it exists, else the nearest folder above it that does.
    const auto nearest = [&folder] {
        fs::path path(folder);
        std::error_code error;
        while (path.has_relative_path() && !fs::is_directory(path, error))
            path = path.parent_path();
        return path;
    };
    for (fs::path above = nearest();;) {
        if (above == fs::path(folder)) {
            m_searchFolders.insert(folder);
            // The watch comes before the listing: a bundle made in between is then listed or
            // reported, while the other order could lose it.
            watch(folder, kFolderEvents);
            std::error_code error;
            for (const auto &entry : fs::directory_iterator(folder, error))
                if (std::error_code statError; entry.is_directory(statError))
                    watch(entry.path().string(), kBundleEvents);
            return true;
        }
        // Not there yet (a first plug-in installed into ~/.lv2, say): wait for it on the nearest
        // folder above that exists. A folder made before the watch stood is looked at again.
        const int wd = inotify_add_watch(m_fd, above.c_str(),
                                         IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD);
        if (wd >= 0)
            m_awaited[wd].insert(folder);
        const fs::path now = nearest();
        if (wd < 0 || now == above)
            return false;
        above = now;
    }
}

void RegistrationWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The kernel sends IN_IGNORED when a watch has ended, for example because its folder
            // was deleted. The number is then dead, so it leaves both maps.
            if (event->mask & IN_IGNORED) {
                // A plug-in folder that went away is awaited again.
                if (const auto gone = m_folders.find(event->wd); gone != m_folders.end()) {
                    const std::string path = gone->second;
                    m_folders.erase(gone);
                    if (m_searchFolders.erase(path) > 0)
                        watchFolder(path);
                }
                if (const auto awaited = m_awaited.find(event->wd); awaited != m_awaited.end()) {
                    // Moved out and erased first, since watchFolder() inserts into m_awaited and
                    // may await the same folders again.
                    const std::set<std::string> folders = std::move(awaited->second);
                    m_awaited.erase(awaited);
                    for (const std::string &folder : folders)
                        changed |= watchFolder(folder);
                }
                continue;
            }
            const bool madeFolder = event->len > 0 && (event->mask & IN_ISDIR) &&
                                    (event->mask & (IN_CREATE | IN_MOVED_TO));
            if (const auto awaited = m_awaited.find(event->wd); awaited != m_awaited.end()) {
                if (madeFolder) {
                    // One step nearer: each awaited folder is watched, or awaited further down.
                    const std::set<std::string> folders = std::move(awaited->second);
                    m_awaited.erase(awaited);
                    for (const std::string &folder : folders)
                        changed |= watchFolder(folder);
                }
            }
            const auto folder = m_folders.find(event->wd);
            if (folder == m_folders.end())
                continue;
            changed = true;
            // A bundle that appears in a plug-in folder is watched for the files written into it.
            if (madeFolder && m_searchFolders.contains(folder->second))
                watch(folder->second + "/" + event->name, kBundleEvents);
        }
    }
    if (changed)
        Q_EMIT registrationsChanged();
}

} // namespace EffectCatalog

EffectTargetMemory::EffectTargetMemory(QSettings &settings) : m_settings(settings)
{}

// The settings are made first and so outlive the memory that refers to them. This QSettings takes
// its organisation and application names from QCoreApplication, so they must be set before the
// first call.
EffectTargetMemory &EffectTargetMemory::shared()
{
    static QSettings settings;
    static EffectTargetMemory memory(settings);
    return memory;
}

// Absent or unreadable data gives an empty map. One value that is not a number empties the whole
// result, so a following remember() writes back its own key alone.
std::map<std::string, double> EffectTargetMemory::targets() const
{
    std::map<std::string, double> result;
    const QByteArray data = m_settings.value(QLatin1String(kKey)).toByteArray();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            return {};
        result[it.key().toStdString()] = it.value().toDouble();
    }
    return result;
}

// Reads the map, changes one key and writes the whole object back, so the entries targets()
// returned are kept.
void EffectTargetMemory::remember(const std::string &key, double peakDB)
{
    if (!std::isfinite(peakDB))
        return; // JSON has no text for it
    std::map<std::string, double> all = targets();
    all[key] = peakDB;
    QJsonObject object;
    for (const auto &[name, value] : all)
        object.insert(QString::fromStdString(name), value);
    m_settings.setValue(QLatin1String(kKey), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace quillo
