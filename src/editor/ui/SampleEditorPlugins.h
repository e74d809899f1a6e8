#pragma once

#include "audio/EffectCatalog.h"
#include "core/ModelWorkers.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

namespace quillo {

class PluginEditorWindows;
class SampleEditorSheet;

// The sample editor's plug-ins as the sheet shows them: the installed effects, read on a worker
// when the sheet appears and again whenever the plug-in folders change, and the effect slots'
// editor windows while the sheet is shown. Made and owned by the sheet. GUI thread.
class SampleEditorPlugins : public QObject
{
    Q_OBJECT

public:
    explicit SampleEditorPlugins(SampleEditorSheet &sheet);

    // Whether a read finished tells "reading" from "none installed".
    const std::vector<EffectCatalog::Entry> &effectCatalog() const { return m_effectCatalog; }
    bool effectCatalogLoaded() const { return m_effectCatalogLoaded; }
    void reloadEffectCatalog();
    // Reads the catalogue now and after every change of the plug-in folders; stop drops a read
    // still running.
    void watchCatalog();
    void stopWatchingCatalog();

    // The effect slots' editor windows; nullptr while the sheet is not shown.
    PluginEditorWindows *pluginWindows() const { return m_pluginWindows; }
    void startPluginWindows();
    void stopPluginWindows();

Q_SIGNALS:
    void effectCatalogChanged();

private:
    SampleEditorSheet &m_sheet;
    PluginEditorWindows *m_pluginWindows = nullptr; // child while shown
    std::vector<std::string> m_pluginChain;         // the slots' plug-ins the windows show
    std::vector<EffectCatalog::Entry> m_effectCatalog;
    bool m_effectCatalogLoaded = false;
    std::uint64_t m_effectCatalogRead = 0; // a read older than the newest is dropped
    EffectCatalog::RegistrationWatcher *m_registrations = nullptr; // child while shown
    ModelWorkers m_workers{this};                                  // last: its end stops the reads
};

} // namespace quillo
