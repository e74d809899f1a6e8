#include "browse/SamplePreviewViewModel.h"

#include "audio/AudioPlayerService.h"
#include "core/AtomicFileExport.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "platform/FileManager.h"
#include "samples/SampleAnalyzer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quillo {

namespace {

// The components of a cleaned absolute path, without empty ones.
QStringList pathComponents(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(u'/', Qt::SkipEmptyParts);
}

} // namespace

SamplePreviewViewModel::SamplePreviewViewModel(AudioPlayerService *player,
                                               std::optional<QString> songBackupBase, Now now,
                                               Reveal reveal, QObject *parent)
    : QObject(parent), m_songBackupBase(std::move(songBackupBase)), m_now(std::move(now)),
      m_reveal(std::move(reveal))
{
    if (!player) {
        m_ownPlayer = std::make_unique<AudioPlayerService>();
        player = m_ownPlayer.get();
    }
    m_player = player;
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_reveal)
        m_reveal = [](const QString &path) { revealInFolder(path); };
    bindPlayer();
}

SamplePreviewViewModel::~SamplePreviewViewModel()
{
    if (m_loadTask)
        m_loadTask->request_stop();
}

void SamplePreviewViewModel::bindPlayer()
{
    // Values are taken as sent and applied later on the GUI thread, the current ones first.
    const auto playing = [this] {
        QMetaObject::invokeMethod(
            this, [this, v = m_player->isPlaying()] { setPlayerState(v, std::nullopt); },
            Qt::QueuedConnection);
    };
    const auto current = [this] {
        QMetaObject::invokeMethod(
            this, [this, u = m_player->currentURL()] { setPlayerState(std::nullopt, u); },
            Qt::QueuedConnection);
    };
    playing();
    current();
    connect(m_player, &AudioPlayerService::isPlayingChanged, this, playing);
    connect(m_player, &AudioPlayerService::currentURLChanged, this, current);
    for (const auto change :
         {&AudioPlayerService::playErrorChanged, &AudioPlayerService::currentURLChanged})
        connect(m_player, change, this, &SamplePreviewViewModel::playErrorChanged);
    connect(this, &SamplePreviewViewModel::sourceURLChanged, this,
            &SamplePreviewViewModel::playErrorChanged);
}

void SamplePreviewViewModel::setPlayerState(std::optional<bool> playing,
                                            std::optional<std::optional<QString>> url)
{
    const bool was = isPlayingSource();
    if (playing)
        m_playerIsPlaying = *playing;
    if (url)
        m_playerCurrentURL = std::move(*url);
    if (isPlayingSource() != was)
        Q_EMIT isPlayingSourceChanged();
}

bool SamplePreviewViewModel::isPlayingSource() const
{
    return m_playerIsPlaying && m_playerCurrentURL == m_sourceURL;
}

std::optional<QString> SamplePreviewViewModel::playError() const
{
    if (!m_sourceURL || m_player->currentURL() != m_sourceURL)
        return std::nullopt;
    return m_player->playError();
}

void SamplePreviewViewModel::togglePlayback()
{
    if (m_sourceURL)
        m_player->toggle(*m_sourceURL);
}

void SamplePreviewViewModel::stopIfPlayingSource()
{
    if (m_sourceURL && m_player->currentURL() == m_sourceURL)
        m_player->stop();
}

bool SamplePreviewViewModel::isCurrent(const std::stop_source &load, const QString &url) const
{
    return !load.stop_requested() && m_sourceURL == url;
}

void SamplePreviewViewModel::load(const std::optional<QString> &url, int bins)
{
    if (m_loadTask) {
        m_loadTask->request_stop();
        m_loadTask.reset();
    }
    if (m_player->currentURL() != url)
        m_player->stop();
    const bool wasPlayingSource = isPlayingSource();
    if (m_sourceURL != url) {
        m_sourceURL = url;
        Q_EMIT sourceURLChanged();
    }
    if (isPlayingSource() != wasPlayingSource)
        Q_EMIT isPlayingSourceChanged();
    setMetadata(std::nullopt);
    setWaveform(std::nullopt);
    setLoadError(std::nullopt);
    m_lastWaveformBins = std::max(bins, 1);
    if (!url) {
        setLoading(false, false);
        return;
    }
    if (const std::optional<QString> name = PathRules::nameNotUtf8(*url)) {
        setLoading(false, false);
        setLoadError(PathRules::NameNotUtf8Error(*name).text());
        return;
    }
    setLoading(true, true);

    const std::stop_source stop;
    m_loadTask = stop;
    // The facts and the overview are read side by side, both tasks counted from here on; the
    // overview is shown only once the facts are, and never after failed facts.
    struct Overview {
        bool factsShown = false;
        std::function<void()> held;
    };
    const auto overview = std::make_shared<Overview>();
    const auto afterFacts = [overview](std::function<void()> show) {
        if (overview->factsShown)
            show();
        else
            overview->held = std::move(show);
    };
    const QString &path = *url;
    m_workers.run(
        stop, [path](std::stop_token token) { return SampleAnalyzer::loadMetadata(path, token); },
        [this, stop, path, overview](const SampleMetadata &metadata) {
            if (!isCurrent(stop, path))
                return;
            setMetadata(metadata);
            setLoading(false, m_isLoadingWaveform);
            overview->factsShown = true;
            if (const std::function<void()> held = std::exchange(overview->held, {}))
                held();
        },
        [this, stop, path](std::exception_ptr error) mutable {
            if (!isCurrent(stop, path))
                return;
            stop.request_stop(); // ends the overview's read; it shows nothing
            setLoading(false, false);
            setLoadError(describeException(error));
        });
    m_workers.run(
        stop,
        [path, binCount = m_lastWaveformBins](std::stop_token token) {
            return SampleAnalyzer::loadWaveform(path, binCount, nullptr, true, std::nullopt, token);
        },
        [this, stop, path, afterFacts](SampleWaveform waveform) {
            afterFacts([this, stop, path, waveform = std::move(waveform)] {
                if (!isCurrent(stop, path))
                    return;
                setWaveform(waveform);
                setLoading(m_isLoadingMetadata, false);
            });
        },
        [this, stop, path, afterFacts](std::exception_ptr error) {
            afterFacts([this, stop, path, error] {
                if (!isCurrent(stop, path))
                    return;
                setLoading(m_isLoadingMetadata, false);
                setLoadError(describeException(error));
            });
        });
}

void SamplePreviewViewModel::copySongsUsingSample(const QStringList &songs)
{
    if (songs.isEmpty())
        return;
    setSongBackup(m_lastSongBackupDir, std::nullopt);
    QString base;
    if (m_songBackupBase) {
        base = *m_songBackupBase;
    } else {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
            setSongBackup(m_lastSongBackupDir, QStringLiteral("Desktop not available"));
            return;
        }
        base = desktop;
    }
    const QString stamp = m_now().toUTC().toString(Qt::ISODate).replace(u':', u'-');
    const QString sampleName =
        m_sourceURL ? QFileInfo(*m_sourceURL).completeBaseName() : QStringLiteral("sample");
    const QString name = QStringLiteral("Quillo-songs-using-") + sampleName + u'-' + stamp;

    m_workers.run(
        [base, name, songs](std::stop_token stop) {
            const QString folder = makeUniqueFolder(base, name);
            try {
                QSet<QString> taken;
                QStringList targets;
                for (const QString &song : songs)
                    targets.append(folder + u'/' + relativeBackupPath(song, taken));
                for (qsizetype i = 0; i < songs.size(); ++i) {
                    const QString &song = songs[i];
                    std::filesystem::create_directories(
                        QFile::encodeName(QFileInfo(targets[i]).absolutePath()).toStdString());
                    AtomicFileExport::exportFile(
                        song, targets[i],
                        [song, stop](const QString &temporary) {
                            AtomicFileExport::copyItem(temporary, song, stop);
                        },
                        stop);
                }
            } catch (...) {
                FileOps::removeItemIgnoringErrors(folder);
                throw;
            }
            return folder;
        },
        [this](const QString &folder) { setSongBackup(folder, m_songBackupError); },
        [this](std::exception_ptr error) {
            setSongBackup(m_lastSongBackupDir, describeException(error));
        });
}

void SamplePreviewViewModel::revealLastSongBackup()
{
    if (m_lastSongBackupDir)
        m_reveal(*m_lastSongBackupDir);
}

QString SamplePreviewViewModel::relativeBackupPath(const QString &song, QSet<QString> &taken)
{
    const QStringList components = pathComponents(song);
    qsizetype songs = -1;
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        if (components[i].compare(QLatin1String("Songs"), Qt::CaseInsensitive) == 0) {
            songs = i;
            break;
        }
    }
    QString relative = songs >= 0 && songs + 1 < components.size()
                           ? components.mid(songs + 1).join(u'/')
                           : QFileInfo(song).fileName();
    if (taken.contains(relative.toLower())) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        const qsizetype dot = relative.lastIndexOf(u'.');
        const bool hasExtension = dot > slash + 1 && dot + 1 < relative.size();
        const QString hash = pathHash(components.isEmpty() ? song : u'/' + components.join(u'/'));
        relative = hasExtension ? relative.left(dot) + u'-' + hash + relative.mid(dot)
                                : relative + u'-' + hash;
    }
    taken.insert(relative.toLower());
    return relative;
}

QString SamplePreviewViewModel::pathHash(const QString &path)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : path.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash & 0xffffffffULL, 8, 16, QLatin1Char('0'));
}

QString SamplePreviewViewModel::makeUniqueFolder(const QString &base, const QString &name)
{
    // Never relative to the working folder, nor at the root for an empty base.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        throw std::system_error(EINVAL, std::generic_category());
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = n == 1 ? name : name + u'-' + QString::number(n);
        const QString path = base + u'/' + candidate;
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return path;
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category());
    }
    throw std::system_error(EEXIST, std::generic_category());
}

void SamplePreviewViewModel::setLoading(bool metadata, bool waveform)
{
    if (m_isLoadingMetadata == metadata && m_isLoadingWaveform == waveform)
        return;
    m_isLoadingMetadata = metadata;
    m_isLoadingWaveform = waveform;
    Q_EMIT loadingChanged();
}

void SamplePreviewViewModel::setMetadata(std::optional<SampleMetadata> metadata)
{
    if (m_metadata == metadata)
        return;
    m_metadata = std::move(metadata);
    Q_EMIT metadataChanged();
}

void SamplePreviewViewModel::setWaveform(std::optional<SampleWaveform> waveform)
{
    if (m_waveform == waveform)
        return;
    m_waveform = std::move(waveform);
    Q_EMIT waveformChanged();
}

void SamplePreviewViewModel::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
}

void SamplePreviewViewModel::setSongBackup(std::optional<QString> dir, std::optional<QString> error)
{
    if (m_lastSongBackupDir == dir && m_songBackupError == error)
        return;
    m_lastSongBackupDir = std::move(dir);
    m_songBackupError = std::move(error);
    Q_EMIT songBackupChanged();
}

} // namespace quillo
