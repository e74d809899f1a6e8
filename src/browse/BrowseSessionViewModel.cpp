#include "browse/BrowseSessionViewModel.h"

#include "backup/BackupRepository.h"
#include "chip/ArchiveStore.h"
#include "core/AppSettings.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace quillo {

namespace {

constexpr std::chrono::seconds kToastDuration{3};

QList<BackupSet> listWithRepository(const QString &root)
{
    return BackupRepository(root).listBackupSets();
}

} // namespace

BrowseSessionViewModel::ChipServices BrowseSessionViewModel::ChipServices::installed()
{
    ChipServices chip;
    chip.loadSIDTune = [](const QString &file) { return ChipTuneService::loadSIDTune(file); };
    chip.sidStreamTransport = [](const QString &file, int song, ChipStreamCommand::Model model) {
        return ChipTuneService().makeStreamTransport(ChipTuneKind::sid, file,
                                                     ChipPreviewSettings{song, model});
    };
    chip.makeStreamTransport = [](const QString &file, std::optional<int> song) {
        return ChipTuneService().makeStreamTransport(file, song);
    };
    chip.extractModuleSamples = [](const QString &module) {
        return ChipTuneService().extractModuleSamples(module);
    };
    chip.openArchive = [](const QString &archive, const QStringList &keep) -> OpenedArchive {
        const QString key = ChipTuneService::cacheKey(archive);
        const ArchiveService::Opened opened = ArchiveService::Extractions::shared().extract(
            key, [&] { return ArchiveService::extractArchive(archive, key, keep); });
        return {opened.folder, opened.skippedSummary()};
    };
    chip.renderModule = [](const QString &module, const ModuleRenderRequest &request) {
        const QString output = ChipTuneService::temporaryWAVPath();
        ChipTuneService().renderModule(module, output, request);
        return output;
    };
    chip.renderSID = [](const QString &tune, const SIDRenderRequest &request) {
        return ChipTuneService().renderSID(tune, request);
    };
    chip.renderTFMX = [](const QString &tune, const TFMXRenderRequest &request) {
        return ChipTuneService().renderTFMX(tune, request);
    };
    return chip;
}

BrowseSessionViewModel::BrowseSessionViewModel(AppSettings &settings, QObject *parent)
    : BrowseSessionViewModel(settings, Dependencies{}, parent)
{}

BrowseSessionViewModel::BrowseSessionViewModel(AppSettings &settings, Dependencies dependencies,
                                               QObject *parent)
    : QObject(parent), m_settings(settings), m_readFolder(std::move(dependencies.readFolder)),
      m_macFolders(dependencies.macFolders
                       ? dependencies.macFolders
                       : new MacFolderStore(settings, MacFolderStore::Sources{}, this)),
      m_sampleEdits(dependencies.sampleEdits ? dependencies.sampleEdits
                                             : &SampleEditStore::shared()),
      m_generatedStore(dependencies.generatedStore ? dependencies.generatedStore
                                                   : &GeneratedAudioStore::shared()),
      m_clock(dependencies.clock ? *dependencies.clock : Clock::steady()),
      m_chip(dependencies.chip ? std::move(*dependencies.chip) : ChipServices::installed()),
      m_listSets(dependencies.listSets ? std::move(dependencies.listSets)
                                       : decltype(m_listSets)(listWithRepository)),
      m_rowMarks(new BrowseRowMarks(this)), m_chipSettings(new BrowseChipSettings(this)),
      m_audition(new BrowseAudition(*this, this)), m_sidebar(new BrowseSidebarModel(*this, this)),
      m_search(new BrowseSearchModel(*this, m_clock, this))
{
    connect(m_audition, &BrowseAudition::playingURLChanged, m_rowMarks,
            [this] { m_rowMarks->setPlayingURL(m_audition->playingURL()); });
    AudioPlayerService *player = &m_audition->player();
    connect(player, &AudioPlayerService::streamErrorChanged, this, [this, player] {
        // Every message is stored again, even one equal to the last.
        if (const std::optional<QString> error = player->streamError()) {
            m_chipPreviewError = error;
            Q_EMIT chipPreviewChanged();
        }
    });
    connect(&m_settings, &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupBaseDirPathKey)
            reloadSets();
    });
    installSampleSets(dependencies.sampleSets);
}

BrowseSessionViewModel::~BrowseSessionViewModel()
{
    m_clock.cancel(m_toastTask);
    disconnect(m_treeConnection);
    BackupBrowserViewModel::releaseWhenCopyEnds(std::move(m_browser));
}

void BrowseSessionViewModel::showSetToast(const QString &text)
{
    m_setToast = text;
    Q_EMIT setToastChanged();
    m_clock.cancel(m_toastTask);
    m_toastTask = m_clock.callAfter(kToastDuration, this, [this] {
        m_toastTask = 0;
        m_setToast.reset();
        m_lastSetRemoval.reset();
        Q_EMIT setToastChanged();
    });
}

void BrowseSessionViewModel::setSelectedNode(std::optional<FileNode> node)
{
    m_selectedNode = std::move(node);
    Q_EMIT selectedNodeChanged();
    selectedNodeDidChange();
}

void BrowseSessionViewModel::selectedNodeDidChange()
{
    const std::optional<QString> url =
        m_selectedNode ? std::optional<QString>(m_selectedNode->url) : std::nullopt;
    m_rowMarks->setSelectedID(url);
    if (m_chipRendering && m_chipRendering != url)
        cancelChipRender();
}

void BrowseSessionViewModel::setCursorID(std::optional<QString> url)
{
    m_cursorID = std::move(url);
    Q_EMIT cursorIDChanged();
    cursorDidChange();
}

void BrowseSessionViewModel::cursorDidChange()
{
    m_rowMarks->setCursorID(m_cursorID);
}

void BrowseSessionViewModel::cancelChipRender()
{
    m_chipRenderTask.request_stop();
    m_chipRenderTask = std::stop_source(std::nostopstate);
    m_chipRendering.reset();
    Q_EMIT chipRenderChanged();
}

void BrowseSessionViewModel::setPreviewOverride(std::optional<FileNode> node)
{
    m_previewOverride = std::move(node);
    Q_EMIT previewOverrideChanged();
}

void BrowseSessionViewModel::setChipPreviewLoading(std::optional<QString> url)
{
    if (m_chipPreviewLoading == url)
        return;
    m_chipPreviewLoading = std::move(url);
    Q_EMIT chipPreviewChanged();
}

void BrowseSessionViewModel::clearCopyState()
{
    if (!m_copyError && !m_lastCopyURL)
        return;
    m_copyError.reset();
    m_lastCopyURL.reset();
    Q_EMIT copyStateChanged();
}

std::shared_ptr<ChipStreamTransport>
BrowseSessionViewModel::chipStreamTransport(const ChipServices &chip, const QString &file,
                                            std::optional<int> song, ChipStreamCommand::Model model)
{
    if (QFileInfo(file).suffix().toLower() == u"sid" && model != ChipStreamCommand::Model::asTune) {
        const SIDTune tune = chip.loadSIDTune(file);
        const int chosen = std::min(std::max(song.value_or(tune.startSong), 1), tune.songs);
        return chip.sidStreamTransport(file, chosen, model);
    }
    return chip.makeStreamTransport(file, song);
}

} // namespace quillo
