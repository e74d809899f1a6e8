/*
 * Reduces what the device monitor, the card registry and the operation lock report to one
 * published state. Each change ends in a reconcile that reads the current snapshot afresh and
 * takes either the disk or the serial path, so it can be run at any time and repeated. Fields such
 * as the port's registry id, the last volume and whether the M8 was live carry the memory between
 * passes. The setters compare before they store and signal, so repeated passes stay quiet.
 */
#include "remote/M8RemoteViewModel.h"

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace quillo {

namespace {

// The weak pointer covers a registry destroyed before the eject is asked for; the caller then gets
// a finished future with an error text.
M8RemoteViewModel::Eject defaultEject(CardRegistry &cards)
{
    return [weak = QPointer<CardRegistry>(&cards)](const SDCard &card) {
        if (!weak)
            return QtFuture::makeReadyFuture(
                std::optional<QString>(QStringLiteral("SD CARD NOT FOUND")));
        return weak->ejectCard(card);
    };
}

M8RemoteViewModel::OpenPort defaultOpenPort()
{
    return [](const QString &path) -> std::shared_ptr<M8SerialPortProtocol> {
        return M8SerialPort::open(path);
    };
}

} // namespace

M8RemoteViewModel::M8RemoteViewModel(CardRegistry &cards, AppSettings &settings, QObject *parent)
    : M8RemoteViewModel(cards, settings, Options{}, parent)
{}

M8RemoteViewModel::M8RemoteViewModel(CardRegistry &cards, AppSettings &settings, Options options,
                                     QObject *parent)
    : QObject(parent), m_cards(cards), m_settings(settings),
      m_watcher(options.watcher ? std::move(options.watcher) : std::make_unique<M8DeviceMonitor>()),
      m_openPort(options.openPort ? std::move(options.openPort) : defaultOpenPort()),
      m_clock(options.clock ? *options.clock : cards.clock()),
      m_audioMonitor(std::move(options.audio)),
      m_eject(options.eject ? std::move(options.eject) : defaultEject(cards)),
      m_framebuffer(options.framebuffer ? std::move(options.framebuffer)
                                        : std::make_shared<M8Framebuffer>())
{
    m_audioMonitor.onStatus = [this](const M8AudioStatus &status) { setAudio(status); };
    m_audioMonitor.onLatency = [this](std::optional<double> latency) { setAudioLatency(latency); };
    // Read after the callbacks are installed, to take over the status the monitor already has.
    m_audio = m_audioMonitor.status();
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, &M8RemoteViewModel::shutdown);
}

M8RemoteViewModel::~M8RemoteViewModel()
{
    for (Clock::CallId *timer : {&m_probeTimer, &m_firstRedrawTimer, &m_secondRedrawTimer,
                                 &m_timeoutTimer, &m_graceTimer, &m_livenessTimer})
        disarm(*timer);
    // The countdown runs on the registry's clock, the other timers on this object's own clock, so
    // it has to be cancelled separately.
    if (m_countdownTimer)
        m_cards.clock().cancel(m_countdownTimer);
    // These callbacks capture this object and must not reach it during destruction.
    m_audioMonitor.onStatus = nullptr;
    m_audioMonitor.onLatency = nullptr;
    // A link still open is closed without goodbye; its port lets go of it.
    if (m_link) {
        // Moved out first, so the member is already empty if closing the port leads back here; the
        // local pointer keeps the link alive during the call.
        const std::shared_ptr<M8RemoteLink> link = std::move(m_link);
        link->port().close();
    }
}

void M8RemoteViewModel::startWatching()
{
    // A second call would connect the signals twice.
    if (m_watching)
        return;
    m_watching = true;
    // Set before the watcher starts, so its first change is not missed.
    m_watcher->setOnChange([this](const M8DeviceSnapshot &, const QList<M8DeviceEvent> &events) {
        handleDeviceChange(events);
    });
    // Queued, so a change in the middle of a model's work is judged after it.
    QObject::connect(&m_cards, &CardRegistry::cardStateChanged, this, &M8RemoteViewModel::reconcile,
                     Qt::QueuedConnection);
    QObject::connect(&m_cards.operationLock(), &OperationLock::activeVolumeUUIDsChanged, this,
                     &M8RemoteViewModel::reconcile, Qt::QueuedConnection);
    QObject::connect(&m_cards.operationLock(), &OperationLock::activeKindsChanged, this,
                     &M8RemoteViewModel::reconcile, Qt::QueuedConnection);
    m_watcher->start();
    // Sets the state from the snapshot as it stands, without waiting for a first change.
    reconcile();
}

// Takes the events first and reconciles after them, because reconciling reads the flags set here.
void M8RemoteViewModel::handleDeviceChange(const QList<M8DeviceEvent> &events)
{
    for (const M8DeviceEvent &event : events) {
        // Only events of the volume last seen as the M8's card count; other volumes must not raise
        // a notice or mark an eject as clean.
        if (!m_lastVolumeUUID || event.volumeUUID != *m_lastVolumeUUID)
            continue;
        if (event.kind == M8DeviceEvent::Kind::volumeRemovedWhileMounted) {
            setNotice(M8RemoteNotice{M8RemoteNotice::Kind::cardRemovedWithoutEject, {}});
            // A card pulled without eject also cancels the automatic reconnect when the serial
            // port comes back.
            m_wasLive = false;
        } else {
            // Lets the next serial port reconnect directly if the M8 was live before disk mode.
            m_cleanEject = true;
        }
    }
    reconcile();
}

void M8RemoteViewModel::reconcile()
{
    const M8DeviceSnapshot &snapshot = m_watcher->snapshot();
    const std::optional<M8Volume> volume = snapshot.volume(m_serial);
    const bool diskDevice = snapshot.diskModeDevice(m_serial).has_value();
    // Each pass drops the pending countdown tick, and the disk path arms a new one if it is still
    // needed, so there is at most one.
    if (m_countdownTimer) {
        m_cards.clock().cancel(m_countdownTimer);
        m_countdownTimer = 0;
    }
    // Disk mode wins: with a volume or a disk device present, serial ports are not looked at.
    if (volume || diskDevice)
        reconcileDisk(volume);
    else
        reconcileSerial();
}

void M8RemoteViewModel::reconcileSerial()
{
    using Kind = M8RemoteState::Kind;
    // Without a disk the card episode is over, so a later one must not inherit its card or its
    // eject.
    setMountedCard(std::nullopt);
    m_ejectingCardID.reset();
    m_episodeCardID.reset();

    const M8DeviceSnapshot &snapshot = m_watcher->snapshot();
    std::optional<M8SerialDevice> port = snapshot.serialPort(m_serial);
    // Switching to another M8 is allowed only from noM8 and lost. In portGone, for example, the
    // grace period goes on waiting for the known serial number.
    if (!port && (m_state.kind == Kind::noM8 || m_state.kind == Kind::lost) &&
        !snapshot.serialPorts.isEmpty()) {
        // Another M8 is attached: follow it.
        port = snapshot.serialPorts.front();
        m_serial.reset();
        m_wasLive = false;
    }
    if (!port) {
        // Forgotten so that a port appearing later counts as new, whatever its id.
        m_portRegistryID.reset();
        // Only states that relied on a port or a disk start the loss handling. In portGone the
        // grace period already runs, and noM8 and lost have nothing left to lose.
        switch (m_state.kind) {
        case Kind::diskMode:
        case Kind::ready:
        case Kind::connecting:
        case Kind::live:
        case Kind::portBusy:
            portGone(M8LostReason::portVanished);
            break;
        default:
            break;
        }
        return;
    }
    // The first port found fixes which M8 the following passes look for.
    if (!m_serial)
        m_serial = port->serialNumber;
    const std::optional<quint64> previous = m_portRegistryID;
    m_portRegistryID = port->registryID;
    // The same registry id means the same port is still there. Without this return, a mere change
    // of card or lock state would tear down a live link.
    if (previous == m_portRegistryID)
        return;
    // A port newly appeared.
    disconnect(false);
    disarm(m_graceTimer);
    // After disk mode the wish to reconnect survives only a clean eject; otherwise the port is
    // just probed. Both flags are used up here, so they apply to one episode.
    if (m_diskEpisode) {
        if (!m_cleanEject)
            m_wasLive = false;
        m_diskEpisode = false;
        m_cleanEject = false;
    }
    setState(M8RemoteState::of(Kind::ready));
    // An M8 that was live when its port went away is connected again without the user; any other
    // is only probed.
    if (m_wasLive)
        connect();
    else
        probe();
}

void M8RemoteViewModel::reconcileDisk(const std::optional<M8Volume> &volume)
{
    m_diskEpisode = true;
    // The serial port that follows disk mode must count as new, or the serial path would return
    // early and stay in the disk state.
    m_portRegistryID.reset();
    disarm(m_graceTimer);
    disconnect(false);
    // No volume while the disk device is present means either the card is on its way out or it has
    // not mounted yet. A card known from a running eject or from this episode decides for
    // ejecting; with neither, it is mounting.
    if (!volume) {
        setMountedCard(std::nullopt);
        if (m_ejectingCardID)
            setState(M8RemoteState::disk(M8DiskMode::ejecting(*m_ejectingCardID)));
        else if (m_episodeCardID)
            setState(M8RemoteState::disk(M8DiskMode::ejecting(*m_episodeCardID)));
        else
            setState(M8RemoteState::disk(M8DiskMode::mounting()));
        return;
    }
    const QString id = cardID(*volume);
    m_lastVolumeUUID = volume->volumeUUID;
    m_lastCardID = id;
    m_episodeCardID = id;
    setMountedCard(M8MountedCard{id, volume->volumeUUID, volume->serialNumber});
    // A running eject outranks the busy check, so the state stays at ejecting even if the card is
    // also locked.
    if (m_ejectingCardID == id) {
        setState(M8RemoteState::disk(M8DiskMode::ejecting(id)));
        return;
    }
    const std::optional<QString> status = busyStatus(id);
    if (!status) {
        setState(M8RemoteState::disk(M8DiskMode::mounted(id)));
        return;
    }
    setState(M8RemoteState::disk(M8DiskMode::busy(id, *status)));
    // The countdown text contains the seconds left, so the state has to be worked out again at
    // each step. Every tick reconciles, which arms the next one as long as the session is still
    // counting down.
    if (const CardSession *session = m_cards.findSession(id);
        session && session->state().kind == CardState::Kind::autoBackupCountdown)
        m_countdownTimer = m_cards.clock().callAfter(kCountdownStep, this, [this] {
            // Cleared first, so that reconcile does not try to cancel the call that is just
            // running.
            m_countdownTimer = 0;
            reconcile();
        });
}

// Matches without regard to case but returns the registry's spelling, because later lookups and
// comparisons with the eject's card id use the string as it is. A volume the registry does not
// know goes by its own UUID.
QString M8RemoteViewModel::cardID(const M8Volume &volume) const
{
    for (const SDCard &card : m_cards.detectedCards()) {
        if (card.diskUtilUUID.compare(volume.volumeUUID, Qt::CaseInsensitive) == 0)
            return card.diskUtilUUID;
    }
    return volume.volumeUUID;
}

// The session's state is asked first, as it can tell a pending backup or a countdown from a
// running one; the operation lock covers the rest. An empty result means the card is idle.
std::optional<QString> M8RemoteViewModel::busyStatus(const QString &cardID) const
{
    if (const CardSession *session = m_cards.findSession(cardID)) {
        const CardState state = session->state();
        switch (state.kind) {
        case CardState::Kind::running:
            return QStringLiteral("BACKUP RUNNING");
        case CardState::Kind::confirming:
            return QStringLiteral("BACKUP PENDING");
        case CardState::Kind::autoBackupCountdown: {
            const std::chrono::duration<double> left = state.end - m_cards.clock().now();
            // Rounded up, so 4.2 seconds left shows 5, and an end already passed shows 0 instead
            // of a negative number.
            const long long seconds =
                left.count() > 0 ? static_cast<long long>(std::ceil(left.count())) : 0;
            return QStringLiteral("AUTO-BACKUP IN %1 S").arg(seconds);
        }
        default:
            break;
        }
    }
    const OperationLock &lock = m_cards.operationLock();
    const VolumeUUID uuid{cardID};
    if (!lock.activeVolumeUUIDs().contains(uuid))
        return std::nullopt;
    const auto kind = lock.activeKinds().constFind(uuid);
    // The volume can be listed as active without a kind; it still counts as busy, with the general
    // text.
    if (kind == lock.activeKinds().constEnd())
        return QStringLiteral("CARD IN USE");
    switch (*kind) {
    case OperationKind::backup:
        return QStringLiteral("BACKUP RUNNING");
    case OperationKind::restore:
        return QStringLiteral("RESTORE RUNNING");
    case OperationKind::browse:
        return QStringLiteral("CARD IN USE");
    case OperationKind::apply:
        return QStringLiteral("APPLY RUNNING");
    case OperationKind::firmware:
        return QStringLiteral("FIRMWARE COPY RUNNING");
    }
    return QStringLiteral("CARD IN USE");
}

// ---- published values -------------------------------------------------------------------------

void M8RemoteViewModel::setState(const M8RemoteState &state)
{
    using Kind = M8RemoteState::Kind;
    if (state == m_state)
        return;
    // Stored before any signal goes out, so slots reading the state see the new one.
    m_state = state;
    const bool mountedOrBusy =
        state.kind == Kind::diskMode && (state.diskMode.kind == M8DiskMode::Kind::mounted ||
                                         state.diskMode.kind == M8DiskMode::Kind::busy);
    // A failed eject matters only while the card is still mounted or busy. The notice about a card
    // removed without eject stays until a card is mounted again or the M8 is live.
    if (m_notice) {
        const bool keep = m_notice->kind == M8RemoteNotice::Kind::ejectFailed
                              ? mountedOrBusy
                              : !(mountedOrBusy || state.kind == Kind::live);
        if (!keep)
            setNotice(std::nullopt);
    }
    const bool canConnect =
        state.kind == Kind::lost || state.kind == Kind::ready || state.kind == Kind::portBusy;
    Q_EMIT stateChanged();
    if (canConnect != m_canConnect) {
        m_canConnect = canConnect;
        Q_EMIT canConnectChanged(canConnect);
    }
}

void M8RemoteViewModel::setInfo(const M8DeviceInfo &info)
{
    // The M8 may send the same info frame repeatedly; only a difference is signalled.
    if (m_info == info)
        return;
    m_info = info;
    Q_EMIT infoChanged();
}

void M8RemoteViewModel::setIdentity(const M8Identity &identity)
{
    if (m_identity == identity)
        return;
    m_identity = identity;
    Q_EMIT identityChanged(m_identity);
}

void M8RemoteViewModel::setMountedCard(const std::optional<M8MountedCard> &card)
{
    if (m_mountedCard == card)
        return;
    m_mountedCard = card;
    Q_EMIT mountedCardChanged(m_mountedCard);
}

void M8RemoteViewModel::setAudio(const M8AudioStatus &status)
{
    if (m_audio == status)
        return;
    m_audio = status;
    Q_EMIT audioChanged();
}

void M8RemoteViewModel::setAudioLatency(std::optional<double> latency)
{
    if (m_audioLatencyMS == latency)
        return;
    m_audioLatencyMS = latency;
    Q_EMIT audioLatencyChanged();
}

// The key machine changes its own keyjazz values; this copies them to the published ones and
// signals if mode, octave or velocity differ.
void M8RemoteViewModel::publishKeyjazz()
{
    if (m_keyjazz == m_keys.keyjazz)
        return;
    m_keyjazz = m_keys.keyjazz;
    Q_EMIT keyjazzChanged();
}

void M8RemoteViewModel::setNotice(const std::optional<M8RemoteNotice> &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void M8RemoteViewModel::dismissNotice()
{
    setNotice(std::nullopt);
}

// ---- timers -----------------------------------------------------------------------------------

void M8RemoteViewModel::arm(Clock::CallId &timer, Clock::Duration delay,
                            void (M8RemoteViewModel::*body)())
{
    // Arming again replaces the pending call, so each timer field has at most one.
    disarm(timer);
    // The callback keeps this address, so the timer has to be a member of this object, not a local
    // variable. It zeroes the field before running the body, which lets the body arm the same
    // timer again without its new id being overwritten.
    Clock::CallId *field = &timer;
    timer = m_clock.callAfter(delay, this, [this, field, body] {
        *field = 0;
        (this->*body)();
    });
}

// Zero stands for no pending call, so disarming an idle timer does nothing.
void M8RemoteViewModel::disarm(Clock::CallId &timer)
{
    if (timer)
        m_clock.cancel(timer);
    timer = 0;
}

} // namespace quillo
