#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QSettings;
class QSocketNotifier;

namespace quillo {

// The effect plug-ins the machine offers: LV2 plug-ins with audio inputs and outputs that are
// not instruments, identified by their URI.
namespace EffectCatalog {

struct Entry {
    std::string name;
    std::string manufacturerName;
    // Audio Unit codes; 0 for LV2 plug-ins, kept so entries and inserts share one shape.
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
    std::uint32_t manufacturer = 0;
    std::string uri;

    // The plug-in's identity, the same text as the component key of its inserts.
    const std::string &id() const { return uri; }

    friend bool operator==(const Entry &, const Entry &) = default;
};

// Blocking (reads the plug-in folders): the installed effects, sorted by lower-cased
// manufacturer name, then lower-cased name; bundles that appeared since the last load included.
std::vector<Entry> load();

// The entries whose name and manufacturer contain every piece of `query` (split at white space,
// lower-cased, letters, digits and spaces only), in their given order; all for an empty query.
std::vector<Entry> matching(const std::vector<Entry> &entries, const QString &query);

// Watches the LV2 folders (LV2_PATH, else the usual ones) and the bundles in them; emits
// `registrationsChanged` on the GUI thread when a bundle appears, changes or goes. Listeners
// load the catalogue again.
class RegistrationWatcher : public QObject
{
    Q_OBJECT

public:
    explicit RegistrationWatcher(QObject *parent = nullptr);
    ~RegistrationWatcher() override;

Q_SIGNALS:
    void registrationsChanged();

private:
    void watch(const std::string &path, std::uint32_t mask);
    // Watches a plug-in folder and its bundles, or awaits it when it does not exist yet; true
    // when it exists.
    bool watchFolder(const std::string &folder);
    void readEvents();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::map<int, std::string> m_folders;           // watch → watched path
    std::set<std::string> m_searchFolders;          // plug-in folders being watched
    std::map<int, std::set<std::string>> m_awaited; // watch on a folder above → folders awaited
};

} // namespace EffectCatalog

} // namespace quillo

template <> struct std::hash<quillo::EffectCatalog::Entry> {
    std::size_t operator()(const quillo::EffectCatalog::Entry &entry) const noexcept
    {
        std::size_t h = std::hash<std::string>{}(entry.uri);
        for (const std::size_t part :
             {std::hash<std::string>{}(entry.name),
              std::hash<std::string>{}(entry.manufacturerName), std::size_t{entry.type},
              std::size_t{entry.subtype}, std::size_t{entry.manufacturer}})
            h = h * 1099511628211u ^ part;
        return h;
    }
};

namespace quillo {

// The target peak the user last chose per plug-in (by component key, the URI for LV2), kept
// under "effectTargetPeakDB" as a JSON object of numbers. Reads the settings afresh every call;
// GUI thread.
class EffectTargetMemory
{
public:
    explicit EffectTargetMemory(QSettings &settings);
    // The application's settings.
    static EffectTargetMemory &shared();

    static constexpr const char *kKey = "effectTargetPeakDB";

    std::map<std::string, double> targets() const;
    // Stores `peakDB` for `key` beside the others; nothing is stored when it is not finite.
    void remember(const std::string &key, double peakDB);

private:
    QSettings &m_settings;
};

} // namespace quillo
