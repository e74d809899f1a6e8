#include "firmware/FirmwareViewModel.h"

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcFirmware, "quillo.firmware")

const FirmwareVersion kCardUpdateMinimum{6, 6, 0, std::nullopt};

// The device model of a hardware id: "MODEL01", "MODEL02" or nothing.
std::optional<QString> deviceModel(int hardwareID)
{
    if (hardwareID == 2)
        return QStringLiteral("MODEL01");
    if (hardwareID == 3)
        return QStringLiteral("MODEL02");
    return std::nullopt;
}

FirmwareViewModel::Offer makeOffer(FirmwareViewModel::Offer::Kind kind,
                                   std::optional<FirmwareVersion> version = {}, QString model = {},
                                   double fraction = 0, QString binName = {})
{
    FirmwareViewModel::Offer offer;
    offer.kind = kind;
    offer.version = std::move(version);
    offer.model = std::move(model);
    offer.fraction = fraction;
    offer.binName = std::move(binName);
    return offer;
}

bool numbersBelow(const FirmwareVersion &a, const FirmwareVersion &b)
{
    return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
}

} // namespace

FirmwareViewModel::FirmwareViewModel(FirmwareStore &store, CardRegistry &cards,
                                     AppSettings &settings,
                                     std::shared_ptr<FirmwareCatalog> catalog,
                                     std::shared_ptr<FirmwareCardWriter> writer, Services services,
                                     QObject *parent)
    : QObject(parent), m_store(store), m_cards(cards), m_settings(settings),
      m_catalog(std::move(catalog)), m_writer(std::move(writer)),
      m_clock(services.clock ? *services.clock : Clock::steady()),
      m_now(services.now ? std::move(services.now)
                         : [] { return QDateTime::currentDateTimeUtc(); }),
      m_validate(std::move(services.validate))
{}

FirmwareViewModel::~FirmwareViewModel()
{
    m_clock.cancel(m_checkTimer);
}

void FirmwareViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    checkIfDue();
    scheduleNextCheck();
}

void FirmwareViewModel::scheduleNextCheck()
{
    m_checkTimer = m_clock.callAfter(kCheckInterval, this, [this] {
        checkIfDue();
        scheduleNextCheck();
    });
}

bool FirmwareViewModel::checkConditionsHold() const
{
    return m_settings.checkM8Firmware() && !m_store.contents().devices.isEmpty() && !m_isChecking;
}

void FirmwareViewModel::checkIfDue()
{
    if (!checkConditionsHold())
        return;
    const std::optional<QDateTime> &lastCheck = m_store.contents().lastCheck;
    if (lastCheck && lastCheck->secsTo(m_now()) < kCheckAgeSeconds)
        return;
    runCheck();
}

void FirmwareViewModel::runCheck()
{
    if (!checkConditionsHold())
        return;
    m_isChecking = true;
    Q_EMIT isCheckingChanged();
    Q_EMIT changed();
    m_workers.run(
        [catalog = m_catalog, previous = m_store.contents().release,
         etag = m_store.contents().etag](std::stop_token stop) {
            std::optional<FirmwareCatalog::CheckResult> result;
            try {
                result = catalog->check(previous, etag, stop);
            } catch (const FirmwareCheckCancelled &) {
                qCInfo(lcFirmware) << "firmware release check cancelled";
            } catch (const std::exception &error) {
                qCWarning(lcFirmware) << "firmware release check failed:" << error.what();
            }
            return result;
        },
        [this](const std::optional<FirmwareCatalog::CheckResult> &result) {
            if (result)
                m_store.recordCheck(result->release, result->etag, m_now());
            else
                m_store.recordCheck(std::nullopt, std::nullopt, m_now());
            m_isChecking = false;
            Q_EMIT isCheckingChanged();
            Q_EMIT changed();
        });
}

void FirmwareViewModel::recordIdentifiedDevice(const M8Identity &identity)
{
    m_store.recordDevice(identity, m_now());
    if (m_mountedCard) {
        if (const auto device = m_store.deviceRecord(*m_mountedCard))
            m_store.linkVolume(m_mountedCard->volumeUUID, *device);
    }
    if (m_started)
        checkIfDue();
}

void FirmwareViewModel::noteMountedCard(const std::optional<M8MountedCard> &card)
{
    m_mountedCard = card;
    Q_EMIT mountedCardChanged();
    Q_EMIT changed();
    if (card) {
        if (const auto device = m_store.deviceRecord(*card))
            m_store.linkVolume(card->volumeUUID, *device);
    }
}

void FirmwareViewModel::forwardObjectWillChange()
{
    Q_EMIT changed();
}

std::optional<StagedFirmware> FirmwareViewModel::stagedIfComplete() const
{
    const std::optional<StagedFirmware> &staged = m_store.contents().staged;
    if (!staged)
        return std::nullopt;
    const QString folder = m_store.folder() + QStringLiteral("/Firmware/") + staged->folderName;
    for (const StagedFirmware::Bin &bin : staged->bins) {
        if (!QFileInfo::exists(folder + u'/' + bin.name))
            return std::nullopt;
    }
    return staged;
}

bool FirmwareViewModel::isReleaseDismissed() const
{
    const FirmwareContents &contents = m_store.contents();
    return contents.release && contents.dismissedBlobs.contains(contents.release->zipBlobSHA);
}

QList<FirmwareCardFile> FirmwareViewModel::removableFiles(const QString &volumeUUID,
                                                          const FirmwareDeviceRecord &device) const
{
    const std::optional<FirmwareVersion> running = FirmwareVersion::fromDotted(device.firmware);
    if (!running)
        return {};
    QList<FirmwareCardFile> outgrown;
    for (const FirmwareCardFile &file : m_store.cardFilesForVolume(volumeUUID)) {
        if (!file.reportedAtCopy)
            continue;
        const std::optional<FirmwareVersion> atCopy =
            FirmwareVersion::fromDotted(*file.reportedAtCopy);
        if (atCopy && numbersBelow(*atCopy, *running))
            outgrown.append(file);
    }
    return outgrown;
}

std::optional<FirmwareViewModel::Offer> FirmwareViewModel::offer(const SDCard &card) const
{
    using Kind = Offer::Kind;
    if (!m_mountedCard || m_mountedCard->cardID != card.id())
        return std::nullopt;
    // Copy and removal outcomes would decide here first; no card action has run yet.
    const std::optional<FirmwareDeviceRecord> device = m_store.deviceRecord(*m_mountedCard);
    if (device) {
        const QList<FirmwareCardFile> outgrown = removableFiles(m_mountedCard->volumeUUID, *device);
        if (!outgrown.isEmpty())
            return makeOffer(Kind::removeOld, {}, {}, 0, outgrown.first().name);
    }
    const std::optional<FirmwareRelease> &release = m_store.contents().release;
    if (!release || isReleaseDismissed())
        return std::nullopt;
    if (!device)
        return makeOffer(Kind::modelNotVerified);
    const std::optional<QString> model = deviceModel(device->hardwareID);
    if (!model)
        return std::nullopt;
    const std::optional<FirmwareVersion> reported = FirmwareVersion::fromDotted(device->firmware);
    if (!reported || !(release->version > *reported))
        return std::nullopt;
    const bool letterUpdate = !numbersBelow(*reported, release->version);
    if (*reported < kCardUpdateMinimum) {
        if (letterUpdate)
            return std::nullopt;
        return makeOffer(Kind::updateViaUSBFirst, release->version);
    }
    if (m_downloadProgress)
        return makeOffer(Kind::downloading, {}, {}, *m_downloadProgress);
    if (const std::optional<StagedFirmware> staged = stagedIfComplete();
        staged && staged->blobSHA == release->zipBlobSHA && staged->bins.contains(*model))
        return makeOffer(Kind::ready, staged->version, *model, 0, staged->bins.value(*model).name);
    if (letterUpdate)
        return std::nullopt;
    return makeOffer(Kind::available, release->version, *model);
}

bool FirmwareViewModel::keepCardForFirmware(const SDCard &card)
{
    const std::optional<FirmwareRelease> release = m_store.contents().release;
    if (!release)
        return false;
    const std::optional<Offer> current = offer(card);
    if (!current ||
        (current->kind != Offer::Kind::available && current->kind != Offer::Kind::downloading &&
         current->kind != Offer::Kind::ready))
        return false;
    if (!m_store.keepCard(card.id(), release->zipBlobSHA))
        return false;
    m_keptAfterBackup.insert(card.id());
    Q_EMIT changed();
    return true;
}

} // namespace quillo
