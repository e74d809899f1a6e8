/*
 * Works out which firmware offer a mounted card gets and runs the work behind it: the repeated
 * release check, the download, the licence question, and copying or removing a file on the card.
 * Lasting records sit in the store, while card statuses, download progress and the licence request
 * sit in the model; offer() derives its answer from both at every call. Slow work runs on
 * m_workers with values captured beforehand, and a second callable takes the result back into the
 * model. Card work goes through runCardTask(), which holds the operation lock for its length.
 */
#include "firmware/FirmwareViewModel.h"

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/OperationLock.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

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
    // An id without a model ends offer() with nothing once a release is considered, and keeps
    // row() from setting canGet.
    return std::nullopt;
}

FirmwareViewModel::Offer makeOffer(FirmwareViewModel::Offer::Kind kind,
                                   std::optional<FirmwareVersion> version = {}, QString model = {},
                                   double fraction = 0, QString binName = {})
{
    FirmwareViewModel::Offer offer;
    offer.kind = kind;
    offer.version = version;
    offer.model = std::move(model);
    offer.fraction = fraction;
    offer.binName = std::move(binName);
    return offer;
}

// Leaves the letter out on purpose of the comparison: 6.6.1 is not below 6.6.1 B, though operator<
// says it is. Where a release is newer but this returns false, the two differ by the letter alone.
bool numbersBelow(const FirmwareVersion &a, const FirmwareVersion &b)
{
    return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
}

} // namespace

// A clock or time source left out of the services is replaced by the steady clock and the current
// UTC time. The check timer does not run until start().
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
      m_validate(cards.identityCheck())
{}

// One handle is enough to cancel, because the next timer is made only when the previous one has
// fired.
FirmwareViewModel::~FirmwareViewModel()
{
    m_clock.cancel(m_checkTimer);
}

// A second call must do nothing, or two timer chains would run side by side and the destructor
// would cancel just one of them.
void FirmwareViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    checkIfDue();
    scheduleNextCheck();
}

// Each firing arms the next timer whether or not a check was due, so switching the setting off
// does not end the chain; switching it on again takes effect at the next firing at the latest.
void FirmwareViewModel::scheduleNextCheck()
{
    m_checkTimer = m_clock.callAfter(kCheckInterval, this, [this] {
        checkIfDue();
        scheduleNextCheck();
    });
}

// Without a recorded device there is nothing to compare a release with, so no request is made. The
// last condition keeps two checks from overlapping.
bool FirmwareViewModel::checkConditionsHold() const
{
    return m_settings.checkM8Firmware() && !m_store.contents().devices.isEmpty() && !m_isChecking;
}

void FirmwareViewModel::checkIfDue()
{
    if (!checkConditionsHold())
        return;
    // With no earlier check the test is passed over and the check runs. runCheck() passes the
    // store a time for failed checks too.
    const std::optional<QDateTime> &lastCheck = m_store.contents().lastCheck;
    if (lastCheck && lastCheck->secsTo(m_now()) < kCheckAgeSeconds)
        return;
    runCheck();
}

void FirmwareViewModel::runCheck()
{
    // Tested again because this method can be entered without going through checkIfDue(), which
    // adds only the age limit.
    if (!checkConditionsHold())
        return;
    m_isChecking = true;
    Q_EMIT isCheckingChanged();
    Q_EMIT changed();
    // The previous release and its tag are read here, on the thread that changes them, so the
    // worker never reaches into the store's records.
    m_workers.run(
        [catalog = m_catalog, previous = m_store.contents().release,
         etag = m_store.contents().etag](std::stop_token stop) {
            // Stays empty when check() throws. The exception ends in the log here, and the other
            // callable sees just the missing result.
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
            // Cleared after the result is recorded: a listener that reacts to the store's change
            // by asking for a check is still turned away.
            m_isChecking = false;
            Q_EMIT isCheckingChanged();
            Q_EMIT changed();
        });
}

void FirmwareViewModel::recordIdentifiedDevice(const M8Identity &identity)
{
    // The device has to be recorded first, since the lookup below may find only what the store
    // already holds. Linking the volume then lets the card be matched to this device when it has
    // no serial number of its own.
    m_store.recordDevice(identity, m_now());
    if (m_mountedCard) {
        if (const auto device = m_store.deviceRecord(*m_mountedCard))
            m_store.linkVolume(m_mountedCard->volumeUUID, *device);
    }
    // The first device recorded makes the check conditions hold, so a check can begin now instead
    // of at the next timer.
    if (m_started)
        checkIfDue();
}

// An empty card means none is mounted, and offer() and row() then answer nothing. The member is
// set before the signals so that listeners asking for an offer see the new card.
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

// Downloads are staged under this root and copies read from it. Both must use the same one,
// because the staged record keeps only the folder's name.
QString FirmwareViewModel::stagingFolder() const
{
    return m_store.folder() + QStringLiteral("/Firmware");
}

// One missing file makes the whole set count as absent, so getFirmware() downloads it again. Only
// existence is tested here; the recorded size and hash go to the writer at the copy.
std::optional<StagedFirmware> FirmwareViewModel::stagedIfComplete() const
{
    const std::optional<StagedFirmware> &staged = m_store.contents().staged;
    if (!staged)
        return std::nullopt;
    const QString folder = stagingFolder() + u'/' + staged->folderName;
    for (const StagedFirmware::Bin &bin : staged->bins) {
        if (!QFileInfo::exists(folder + u'/' + bin.name))
            return std::nullopt;
    }
    return staged;
}

// The dismissal belongs to the archive's hash, so a later release with another archive is offered
// again.
bool FirmwareViewModel::isReleaseDismissed() const
{
    const FirmwareContents &contents = m_store.contents();
    return contents.release && contents.dismissedBlobs.contains(contents.release->zipBlobSHA);
}

// A recorded file is outgrown once the device reports higher numbers than it did at the copy.
// Copied at 6.6.0 and now reporting 6.6.2, the file is listed; while the device still reports
// 6.6.0 it stays, as it may yet be needed for the update. Files without a readable version from
// the time of the copy are left out.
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

// The order of the tests is the priority: the status of a card action hides everything else, then
// comes an outgrown file, and only then the release. Adding a kind means choosing its place in
// this order.
std::optional<FirmwareViewModel::Offer> FirmwareViewModel::offer(const SDCard &card) const
{
    using Kind = Offer::Kind;
    if (!m_mountedCard || m_mountedCard->cardID != card.id())
        return std::nullopt;
    const std::optional<FirmwareDeviceRecord> device = m_store.deviceRecord(*m_mountedCard);
    // A status stays in front until it is cleared or another card action replaces it.
    if (const auto status = m_cardStatus.constFind(card.id()); status != m_cardStatus.cend()) {
        Offer mirror;
        switch (status->kind) {
        case CardStatus::Kind::copying:
            return makeOffer(Kind::copying);
        case CardStatus::Kind::insufficientSpace:
            return makeOffer(Kind::insufficientSpace);
        case CardStatus::Kind::failed:
            mirror.kind = Kind::failed;
            mirror.message = status->text;
            return mirror;
        case CardStatus::Kind::conflict:
            return makeOffer(Kind::conflict, {}, {}, 0, status->text);
        case CardStatus::Kind::alreadyOnCard:
            return makeOffer(Kind::alreadyOnCard, {}, {}, 0, status->text);
        case CardStatus::Kind::copied: {
            mirror = makeOffer(Kind::copied, {}, {}, 0, status->text);
            const std::optional<FirmwareVersion> reported =
                device ? FirmwareVersion::fromDotted(device->firmware) : std::nullopt;
            // True for a device reporting 6.6.0 or 6.6.1, false from 6.6.2 on and when no device
            // is known.
            mirror.highlightSave =
                reported && reported->major == 6 && reported->minor == 6 && reported->patch < 2;
            return mirror;
        }
        }
    }
    if (device) {
        // Comes before the release tests, so removal is offered even when there is no release or
        // it was dismissed.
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
    // A reported version never has a letter, so a release 6.6.1 B counts as newer than a reported
    // 6.6.1 even if the device already runs B.
    if (!reported || !(release->version > *reported))
        return std::nullopt;
    // Reported 6.6.1 with release 6.6.1 B gives true; with release 6.6.2 it gives false.
    const bool letterUpdate = !numbersBelow(*reported, release->version);
    // A device at 6.5.9 with release 6.6.1 is sent to USB first; one at 6.5.9 with release 6.5.9 B
    // gets no offer.
    if (*reported < kCardUpdateMinimum) {
        if (letterUpdate)
            return std::nullopt;
        return makeOffer(Kind::updateViaUSBFirst, release->version);
    }
    if (m_downloadProgress)
        return makeOffer(Kind::downloading, {}, {}, *m_downloadProgress);
    // The staged set must come from this very release and hold a file for this model; a set left
    // from an earlier release does not count.
    if (const std::optional<StagedFirmware> staged = stagedIfComplete();
        staged && staged->blobSHA == release->zipBlobSHA && staged->bins.contains(*model))
        return makeOffer(Kind::ready, staged->version, *model, 0, staged->bins.value(*model).name);
    // Placed after the staged test on purpose of order: a letter update is not offered by itself,
    // but once fetched through row() it shows as downloading and then ready.
    if (letterUpdate)
        return std::nullopt;
    return makeOffer(Kind::available, release->version, *model);
}

bool FirmwareViewModel::keepCardForFirmware(const SDCard &card)
{
    // A copy, not a reference, because keepCard() below changes the records it comes from.
    const std::optional<FirmwareRelease> release = m_store.contents().release;
    if (!release)
        return false;
    // Only these three kinds can still lead to a copy onto this card, so any other gives no reason
    // to keep it.
    const std::optional<Offer> current = offer(card);
    if (!current ||
        (current->kind != Offer::Kind::available && current->kind != Offer::Kind::downloading &&
         current->kind != Offer::Kind::ready))
        return false;
    // The store answers true once for each pair of card and archive, so the same card is not kept
    // a second time for the same release.
    if (!m_store.keepCard(card.id(), release->zipBlobSHA))
        return false;
    m_keptAfterBackup.insert(card.id());
    Q_EMIT changed();
    return true;
}

std::optional<FirmwareViewModel::Row> FirmwareViewModel::row(const SDCard &card) const
{
    if (!m_mountedCard || m_mountedCard->cardID != card.id())
        return std::nullopt;
    const std::optional<FirmwareDeviceRecord> device = m_store.deviceRecord(*m_mountedCard);
    if (!device)
        return std::nullopt;
    const FirmwareContents &contents = m_store.contents();
    Row line;
    line.reported = device->firmware;
    if (contents.release)
        line.latest = contents.release->version;
    line.checkFailed = contents.lastCheckFailed;
    for (const FirmwareCardFile &file : m_store.cardFilesForVolume(m_mountedCard->volumeUUID))
        line.removable.append(file.name);
    const std::optional<FirmwareVersion> reported = FirmwareVersion::fromDotted(device->firmware);
    // canGet covers what offer() is silent about. Reported 6.6.1 with release 6.6.1 B sets both
    // flags; a dismissed 6.6.2 sets canGet alone. When offer() has an answer, neither is set.
    if (contents.release && reported && contents.release->version > *reported &&
        !(*reported < kCardUpdateMinimum) && deviceModel(device->hardwareID) && !offer(card)) {
        line.canGet = true;
        line.letterUpdate =
            !isReleaseDismissed() && !numbersBelow(*reported, contents.release->version);
    }
    return line;
}

void FirmwareViewModel::getFirmware()
{
    const std::optional<FirmwareRelease> release = m_store.contents().release;
    if (!release)
        return;
    // Must come first: while the release is dismissed, offer() returns before it reaches the
    // downloading and ready cases.
    m_store.undismissBlob(release->zipBlobSHA);
    // Already staged in full, so there is nothing to fetch and lifting the dismissal was enough.
    if (const std::optional<StagedFirmware> staged = stagedIfComplete();
        staged && staged->blobSHA == release->zipBlobSHA)
        return;
    // Acceptance is kept by the hash of the text, so a changed text is asked about again.
    if (m_store.contents().acceptedEULASHA256.contains(release->eulaSHA256)) {
        startDownload(*release);
        return;
    }
    // The release is captured by value: a check that finishes while the question is open cannot
    // switch the download to a release with another text.
    requestEULA(release->eulaText, release->eulaSHA256,
                [this, release = *release] { startDownload(release); });
}

// There is room for one question. A new request replaces both the text and the action of an open
// one.
void FirmwareViewModel::requestEULA(const QString &text, const QString &sha256,
                                    std::function<void()> action)
{
    m_pendingAfterEULA = std::move(action);
    m_eulaRequest = EULARequest{text, sha256};
    Q_EMIT eulaRequestChanged();
    Q_EMIT changed();
}

void FirmwareViewModel::acceptEULA()
{
    if (!m_eulaRequest)
        return;
    m_store.acceptEULA(m_eulaRequest->sha256);
    m_eulaRequest.reset();
    // The action is taken out and the request cleared before anything is signalled or run, so a
    // new request made by a listener or by the action itself is not wiped afterwards.
    const std::function<void()> pending = std::exchange(m_pendingAfterEULA, {});
    Q_EMIT eulaRequestChanged();
    Q_EMIT changed();
    if (pending)
        pending();
}

// Nothing is recorded, so the same text is asked about next time. The waiting action is dropped
// without running.
void FirmwareViewModel::declineEULA()
{
    const bool had = m_eulaRequest.has_value();
    m_eulaRequest.reset();
    m_pendingAfterEULA = {};
    if (had) {
        Q_EMIT eulaRequestChanged();
        Q_EMIT changed();
    }
}

void FirmwareViewModel::startDownload(const FirmwareRelease &release)
{
    // The progress value doubles as the sign that a download is running, from 0.0 here until
    // finish() resets it.
    if (m_downloadProgress)
        return;
    m_downloadProgress = 0.0;
    Q_EMIT changed();
    // A stop request cannot be taken back, so each download needs a fresh source.
    m_downloadStop = std::stop_source();
    struct End {
        std::optional<StagedFirmware> staged;
        std::optional<QString> failure; // none and nothing staged: cancelled
    };
    const std::stop_source stop = m_downloadStop;
    // Stores a complete set, or shows the failure on the card mounted at that moment; with no card
    // mounted the text is not shown. A cancelled download has neither and only resets the
    // progress.
    auto finish = [this, stop](const End &end) {
        if (end.staged)
            m_store.setStaged(*end.staged);
        else if (end.failure && m_mountedCard)
            setCardStatus(m_mountedCard->cardID,
                          CardStatus{CardStatus::Kind::failed, *end.failure});
        // The captured copy shares its stop state with the member, so they compare equal only
        // while the member still belongs to this download.
        if (m_downloadStop == stop) {
            m_downloadProgress.reset();
            m_downloadStop = std::stop_source(std::nostopstate);
        }
        Q_EMIT changed();
    };
    // A late report after the end changes nothing.
    const std::function<void(double)> showProgress = [this](double fraction) {
        if (m_downloadProgress) {
            m_downloadProgress = fraction;
            Q_EMIT changed();
        }
    };
    // The end comes also after a cancel.
    m_workers.runToEnd(
        stop,
        [catalog = m_catalog, release, root = stagingFolder(),
         progress =
             FirmwareTransport::Progress(m_workers.reporter(showProgress))](std::stop_token token) {
            End end;
            try {
                end.staged = catalog->download(release, root, progress, token);
            } catch (const FirmwareCheckCancelled &) {
            } catch (const Cancelled &) {
            } catch (const FirmwareCatalogError &error) {
                // The catalogue's own errors bring a text to show. Other exceptions go to the log,
                // and a fixed text is shown in their place.
                end.failure = error.message();
            } catch (const std::exception &error) {
                qCWarning(lcFirmware) << "firmware download failed:" << error.what();
                end.failure = kDownloadFailed;
            }
            // After a stop request an error is taken as its consequence and not shown. A set that
            // was finished before the stop took hold is still kept.
            if (token.stop_requested() && !end.staged)
                end.failure.reset();
            return end;
        },
        finish);
}

// Only asks for the stop. The progress stays until finish() runs, so no second download can start
// while the first is winding down.
void FirmwareViewModel::cancelDownload()
{
    m_downloadStop.request_stop();
}

void FirmwareViewModel::dismissRelease()
{
    const std::optional<FirmwareRelease> &release = m_store.contents().release;
    if (!release)
        return;
    m_store.dismissBlob(release->zipBlobSHA);
    // The cards were kept for the release now dismissed, so the marks go with it.
    m_keptAfterBackup.clear();
    Q_EMIT changed();
}

void FirmwareViewModel::copyToCard(const SDCard &card)
{
    if (!m_mountedCard || m_mountedCard->cardID != card.id())
        return;
    // The offer is worked out afresh, because the state may have changed since it was shown. Only
    // ready comes with a staged file for the card's model.
    const std::optional<Offer> current = offer(card);
    if (!current || current->kind != Offer::Kind::ready)
        return;
    const std::optional<FirmwareModel> model = firmwareModelFromRawValue(current->model);
    const std::optional<StagedFirmware> staged = stagedIfComplete();
    if (!model || !staged)
        return;
    const std::optional<StagedFirmware::Bin> bin = staged->bin(*model);
    if (!bin || !m_cards.isCardIdle(card))
        return;
    // Card, mount, staged set and file are held together by value, as the licence question may
    // stay open while the model's own state moves on.
    const CopyPlan plan{card, *m_mountedCard, *staged, *bin};
    // Tests the text stored with the staged set, which can differ from that of the release now in
    // the records.
    if (m_store.contents().acceptedEULASHA256.contains(staged->eulaSHA256)) {
        beginCopy(plan);
        return;
    }
    requestEULA(staged->eulaText, staged->eulaSHA256, [this, plan] { beginCopy(plan); });
}

void FirmwareViewModel::beginCopy(const CopyPlan &plan)
{
    // Asked again because other work may have begun on the card while the licence question was
    // open.
    if (!m_cards.isCardIdle(plan.card))
        return;
    setCardStatus(plan.card.id(), CardStatus{CardStatus::Kind::copying, {}});
    const QString source = stagingFolder() + u'/' + plan.staged.folderName + u'/' + plan.bin.name;
    const std::optional<FirmwareDeviceRecord> device = m_store.deviceRecord(plan.mounted);
    // Taken before the copy starts; removableFiles() later measures the device's progress against
    // this value.
    const std::optional<QString> reportedAtCopy =
        device ? std::optional(device->firmware) : std::nullopt;
    const FirmwareJournalHooks hooks = journalHooks(plan.mounted.volumeUUID);
    const FirmwareCardFile file{plan.bin.name, plan.bin.sha256, plan.staged.version,
                                reportedAtCopy};
    runCardTask(
        plan.card,
        [plan, source, hooks, writer = m_writer,
         validate = m_validate](std::stop_token stop) -> std::optional<CardStatus> {
            const FirmwareCopyOutcome outcome = writer->writeFirmware(
                source, plan.bin.name, plan.bin.sha256, plan.bin.size, plan.card.mountPath, hooks,
                cardCheck(validate, plan.card), stop);
            switch (outcome) {
            case FirmwareCopyOutcome::copied:
                return CardStatus{CardStatus::Kind::copied, plan.bin.name};
            case FirmwareCopyOutcome::alreadyOnCard:
                return CardStatus{CardStatus::Kind::alreadyOnCard, plan.bin.name};
            case FirmwareCopyOutcome::conflict:
                return CardStatus{CardStatus::Kind::conflict, plan.bin.name};
            case FirmwareCopyOutcome::insufficientSpace:
                return CardStatus{CardStatus::Kind::insufficientSpace, {}};
            }
            return std::nullopt;
        },
        [this, file, volume = plan.mounted.volumeUUID](const std::optional<CardStatus> &status) {
            // Only a file written by this copy is recorded. One found already on the card is not,
            // so it is not offered for removal on account of this copy.
            if (status && status->kind == CardStatus::Kind::copied)
                m_store.recordCardFile(file, volume);
        });
}

void FirmwareViewModel::removeFile(const QString &name, const SDCard &card)
{
    if (!m_mountedCard || m_mountedCard->cardID != card.id())
        return;
    const QString volume = m_mountedCard->volumeUUID;
    // The name must be on record for this volume; anything else on the card is left alone. The
    // record also supplies the hash, by which the writer can tell that the file under that name is
    // a different one.
    std::optional<FirmwareCardFile> recorded;
    for (const FirmwareCardFile &file : m_store.cardFilesForVolume(volume)) {
        if (file.name == name) {
            recorded = file;
            break;
        }
    }
    if (!recorded || !m_cards.isCardIdle(card))
        return;
    runCardTask(
        card,
        [card, file = *recorded, writer = m_writer,
         validate = m_validate](std::stop_token stop) -> std::optional<CardStatus> {
            const FirmwareRemoveOutcome outcome = writer->removeFirmware(
                file.name, file.sha256, card.mountPath, cardCheck(validate, card), stop);
            if (outcome == FirmwareRemoveOutcome::differentFile)
                return CardStatus{CardStatus::Kind::conflict, file.name};
            return std::nullopt;
        },
        [this, name, volume](const std::optional<CardStatus> &) {
            // Runs after any normal return, so a file found to be different loses its record too
            // and is not offered again. After an exception or a cancel this is not reached and the
            // record stays.
            m_store.removeCardFile(name, volume);
        });
}

// The shared frame of copy and removal: registers the task with the card's session, takes the
// lock, runs the work on a worker and turns its exceptions into a status. `returned` is called
// only when the work came back without throwing.
void FirmwareViewModel::runCardTask(const SDCard &card, CardWork work, CardReturned returned)
{
    OperationLock &lock = m_cards.operationLock();
    CardSession &session = m_cards.session(card.id());
    auto task = std::make_shared<CardTask>();
    session.setTask(CardJob::firmwareCopy, task);
    std::optional<Lease> lease;
    try {
        lease = lock.acquire(VolumeUUID{card.id()}, OperationKind::firmware);
    } catch (const OperationLockError &) {
        // The task was registered before the lock was asked for, so it has to be taken out again,
        // or the session would hold a task that never runs.
        session.setTask(CardJob::firmwareCopy, nullptr);
        setCardStatus(card.id(), CardStatus{CardStatus::Kind::failed, kCardBusy});
        return;
    }
    // Tells a normal return without a status, as after a removal, from a cancel, which has no
    // status either.
    struct Ended {
        std::optional<CardStatus> status;
        bool returned = false;
    };
    QPointer<OperationLock> lockRef(&lock);
    // The end comes also after a cancel.
    m_workers.runToEnd(
        task->stop,
        [work = std::move(work), task, lockRef, lease = *lease](std::stop_token stop) {
            Ended ended;
            try {
                // A cancel from here leaves the status empty, and setting that at the end removes
                // the "copying" shown on the card.
                ended.status = work(stop);
                ended.returned = true;
            } catch (const Cancelled &) {
            } catch (const FirmwareWriteError &error) {
                switch (error.kind()) {
                case FirmwareWriteError::Kind::failed:
                    ended.status = CardStatus{CardStatus::Kind::failed, error.message()};
                    break;
                case FirmwareWriteError::Kind::readbackMismatch:
                    ended.status = CardStatus{CardStatus::Kind::failed, kReadbackMismatch};
                    break;
                case FirmwareWriteError::Kind::stagedFileDamaged:
                    ended.status = CardStatus{CardStatus::Kind::failed, kStagedFileDamaged};
                    break;
                case FirmwareWriteError::Kind::tempLeftBehind:
                    ended.status = CardStatus{CardStatus::Kind::failed, kTempLeftBehind};
                    break;
                }
            } catch (const std::exception &error) {
                qCWarning(lcFirmware) << "firmware card action failed:" << error.what();
                ended.status = CardStatus{CardStatus::Kind::failed, kCardWentAway};
            }
            // The lease goes back however the work ended, also when the model is gone.
            QMetaObject::invokeMethod(
                lockRef.data(),
                [lockRef, lease] {
                    if (lockRef)
                        lockRef->release(lease);
                },
                Qt::QueuedConnection);
            return ended;
        },
        [this, card, task, returned = std::move(returned)](const Ended &ended) {
            // The records are updated before the status is set, so listeners to that change
            // already find the copied file on record.
            if (ended.returned && returned)
                returned(ended.status);
            setCardStatus(card.id(), ended.status);
            CardSession &owner = m_cards.session(card.id());
            // The slot is emptied only if it still holds this task; a newer one put there in the
            // meantime stays.
            if (owner.task(CardJob::firmwareCopy) == task)
                owner.setTask(CardJob::firmwareCopy, nullptr);
        });
}

FirmwareJournalHooks FirmwareViewModel::journalHooks(const QString &volumeUUID) const
{
    // Called on the writer's worker: the store saves each step there, so the copy never waits
    // for the GUI thread (which a quit may keep busy waiting for the copy). The store outlives
    // the model and its tasks.
    FirmwareStore *store = &m_store;
    FirmwareJournalHooks hooks;
    hooks.pendingTempNames = [store, volumeUUID] { return store->journalTempNames(volumeUUID); };
    hooks.journalTempName = [store, volumeUUID](const QString &name) {
        store->appendJournal(volumeUUID, name);
    };
    hooks.forgetTempName = [store, volumeUUID](const QString &name) {
        store->removeJournal(volumeUUID, name);
    };
    return hooks;
}

// The returned function holds its own validator and card, so it does not need the model when the
// worker calls it. It returns nothing, so a refusal can reach the writer only as an exception;
// without a validator it does nothing.
FirmwareCardCheck FirmwareViewModel::cardCheck(const ConfirmIdentity &validate, const SDCard &card)
{
    return [validate, card](std::stop_token stop) {
        if (validate)
            validate(card, std::move(stop));
    };
}

// Answers true only when a missing backup is known: an absent session, an unknown freshness or a
// comparison still running gives false.
bool FirmwareViewModel::needsBackupFirst(const SDCard &card) const
{
    const CardSession *session = m_cards.findSession(card.id());
    if (!session || !session->freshness())
        return false;
    const BackupFreshness &freshness = *session->freshness();
    switch (freshness.kind) {
    case BackupFreshness::Kind::changes:
        // The counts are added up, so a result of kind `changes` with three zeros does not ask for
        // a backup.
        return freshness.added + freshness.modified + freshness.deleted > 0;
    case BackupFreshness::Kind::noBackup:
        return true;
    case BackupFreshness::Kind::checking:
    case BackupFreshness::Kind::upToDate:
        return false;
    }
    return false;
}

// An empty status removes the entry, which lets offer() fall through to the outgrown files and the
// release.
void FirmwareViewModel::setCardStatus(const QString &cardID,
                                      const std::optional<CardStatus> &status)
{
    if (status)
        m_cardStatus.insert(cardID, *status);
    else
        m_cardStatus.remove(cardID);
    Q_EMIT changed();
}

void FirmwareViewModel::clearCardStatus(const QString &cardID)
{
    if (m_cardStatus.remove(cardID))
        Q_EMIT changed();
}

// Clears only the mark in memory. The store's own note remains, so keepCardForFirmware() does not
// keep the card again for the same release.
void FirmwareViewModel::forgetKeptCard(const QString &cardID)
{
    if (m_keptAfterBackup.remove(cardID))
        Q_EMIT changed();
}

} // namespace quillo
