// The serial link of the remote model: opening, the display requests and their time-outs, the
// probe, the liveness check and the end of a link.

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "remote/Log.h"
#include "remote/M8RemoteViewModel.h"

#include <cerrno>

namespace quillo {

// Returns null whenever no port was opened. The early checks leave the state alone, and a quiet
// call never changes it; only a failed open with quiet false sets portBusy or lost, so callers
// just return on null.
std::shared_ptr<M8SerialPortProtocol> M8RemoteViewModel::openLinkPort(bool quiet)
{
    const M8DeviceSnapshot &snapshot = m_watcher->snapshot();
    if (snapshot.volume(m_serial) || snapshot.diskModeDevice(m_serial))
        return nullptr;
    // The card seen last can still be held by a running operation while its volume is missing from
    // the snapshot, so the lock is checked by the remembered ID.
    if (m_lastCardID &&
        m_cards.operationLock().activeVolumeUUIDs().contains(VolumeUUID{*m_lastCardID}))
        return nullptr;
    const std::optional<M8SerialDevice> device = snapshot.serialPort(m_serial);
    if (!device)
        return nullptr;
    try {
        return m_openPort(device->path);
    } catch (const M8SerialPort::OpenError &error) {
        // An open that finds the port busy at the lock step carries error number 0, so the text
        // comes from what(): "the serial port is in use".
        const QString cause = error.errorNumber() != 0 ? qt_error_string(error.errorNumber())
                                                       : QString::fromLatin1(error.what());
        const QString line = QStringLiteral("REMOTE: %1 failed at %2 of %3: %4")
                                 .arg(QLatin1String(quiet ? "probe" : "connect"),
                                      QLatin1String(error.stepName()), device->path, cause);
        // The probe's failures are expected: another program may hold the port.
        if (quiet)
            qCInfo(lcRemoteLink).noquote() << line;
        else
            qCWarning(lcRemoteLink).noquote() << line;
        if (quiet)
            return nullptr;
        switch (error.kind()) {
        case M8SerialPort::OpenError::Kind::busy:
            setState(M8RemoteState::of(M8RemoteState::Kind::portBusy));
            break;
        case M8SerialPort::OpenError::Kind::notFound:
            setState(M8RemoteState::lost(M8LostReason::portVanished));
            break;
        case M8SerialPort::OpenError::Kind::failed:
            setState(M8RemoteState::lost(M8LostReason::readError));
            break;
        }
    } catch (const std::exception &error) {
        qCWarning(lcRemoteLink).noquote()
            << "REMOTE: opening" << device->path << "failed:" << error.what();
        if (!quiet)
            setState(M8RemoteState::lost(M8LostReason::readError));
    }
    return nullptr;
}

void M8RemoteViewModel::makeLink(std::shared_ptr<M8SerialPortProtocol> port)
{
    m_framebuffer->reset();
    std::shared_ptr<M8RemoteLink> link = M8RemoteLink::create(std::move(port), m_framebuffer);
    // Called on the port's thread: only hops over; there the link must still be the current one.
    link->onEvent = m_workers.reporter(
        [this, weak = std::weak_ptr<M8RemoteLink>(link)](const M8RemoteLink::Event &event) {
            // The link owns this callback, so a strong pointer here would keep the link alive
            // through itself. An event still on its way when the link was dropped or replaced
            // fails the comparison and is ignored.
            const std::shared_ptr<M8RemoteLink> current = weak.lock();
            if (current && current == m_link)
                handleLinkEvent(event);
        });
    m_link = link;
    // Starting comes last because reading then begins on the port's thread, which may report an
    // event at once; onEvent must be set by then.
    link->port().start();
}

void M8RemoteViewModel::connect()
{
    if (m_probing && m_link) {
        // The probe's link becomes the connection.
        m_probing = false;
        disarm(m_probeTimer);
        setState(M8RemoteState::of(M8RemoteState::Kind::connecting));
        m_attempt = 0;
        startDisplay();
        return;
    }
    // A link that is not a probe is already connecting or live, so a second call changes nothing.
    if (m_link)
        return;
    std::shared_ptr<M8SerialPortProtocol> port = openLinkPort(false);
    if (!port)
        return;
    makeLink(std::move(port));
    setState(M8RemoteState::of(M8RemoteState::Kind::connecting));
    m_attempt = 0;
    startDisplay();
}

// The state stays ready for the whole probe, which is why background events are ignored meanwhile
// and a failed probe shows the user nothing.
void M8RemoteViewModel::probe()
{
    if (!m_settings.identifyM8OnConnect() || m_link || m_state.kind != M8RemoteState::Kind::ready)
        return;
    std::shared_ptr<M8SerialPortProtocol> port = openLinkPort(true);
    if (!port)
        return;
    makeLink(std::move(port));
    m_probing = true;
    // Flush and request are queued to the port's thread in this order, so the flush cannot discard
    // the answer to the request.
    m_link->port().flushInput();
    send(M8Send::enableDisplay());
    arm(m_probeTimer, kProbeTimeout, &M8RemoteViewModel::endProbe);
}

void M8RemoteViewModel::endProbe()
{
    if (!m_probing)
        return;
    m_probing = false;
    disarm(m_probeTimer);
    // Must go out before disconnect(), which empties m_link and so turns send() into a no-op. The
    // false below keeps a goodbye from following it.
    send(M8Send::disconnect());
    disconnect(false);
}

// One round sends the request at 0 ms, redraws at 500 and 600 ms and gives up at 2600 ms. The
// first background event cancels just the time-out, so a redraw still due goes out on the live
// link.
void M8RemoteViewModel::startDisplay()
{
    if (!m_link)
        return;
    m_link->port().flushInput();
    send(M8Send::enableDisplay());
    arm(m_firstRedrawTimer, kFirstRedraw, &M8RemoteViewModel::redraw);
    arm(m_secondRedrawTimer, kSecondRedraw, &M8RemoteViewModel::redraw);
    arm(m_timeoutTimer, kAnswerTimeout, &M8RemoteViewModel::answerTimedOut);
}

void M8RemoteViewModel::redraw()
{
    send(M8Send::resetDisplay());
}

void M8RemoteViewModel::answerTimedOut()
{
    if (m_state.kind != M8RemoteState::Kind::connecting || !m_link)
        return;
    // The first time-out starts a second full round and the next one ends the attempt, so a silent
    // M8 is reported lost after about 2 × 2600 = 5200 ms.
    if (m_attempt == 0) {
        m_attempt = 1;
        startDisplay();
        return;
    }
    qCWarning(lcRemoteLink) << "REMOTE: connect failed at the handshake: no screen after two"
                               " display requests";
    disconnect(true);
    setState(M8RemoteState::lost(M8LostReason::timeout));
}

void M8RemoteViewModel::handleLinkEvent(const M8RemoteLink::Event &event)
{
    using Kind = M8RemoteLink::Event::Kind;
    switch (event.kind) {
    case Kind::info:
        setInfo(event.info);
        setIdentity(M8Identity{m_serial, event.info.hardwareID, event.info.firmware});
        if (m_probing)
            endProbe();
        break;
    case Kind::background:
        if (m_state.kind != M8RemoteState::Kind::connecting)
            break;
        disarm(m_timeoutTimer);
        setState(M8RemoteState::of(M8RemoteState::Kind::live));
        m_wasLive = true;
        // Baseline for the first liveness tick, which compares the byte count against it two
        // seconds later.
        m_lastReceived = m_link->receivedBytes();
        arm(m_livenessTimer, kLivenessPeriod, &M8RemoteViewModel::livenessTick);
        if (m_settings.remoteAudioOn())
            startAudio();
        break;
    case Kind::closed: {
        // The port has already closed itself, so the link is simply let go, without the grace
        // period or a lost state.
        if (m_probing) {
            m_probing = false;
            disarm(m_probeTimer);
            m_link.reset();
            break;
        }
        const M8SerialPortProtocol::CloseReason &reason = event.reason;
        qCWarning(lcRemoteLink).noquote()
            << "REMOTE:" << (m_state.kind == M8RemoteState::Kind::live ? "link" : "connect")
            << "failed at read:"
            << (reason.kind == M8SerialPortProtocol::CloseReason::Kind::endOfFile
                    ? QStringLiteral("end of file (the port went away)")
                    : qt_error_string(reason.errorNumber));
        // These errors mean the device itself went away: EIO gives portVanished, while for example
        // EBADF gives readError.
        const bool vanished = reason.kind == M8SerialPortProtocol::CloseReason::Kind::endOfFile ||
                              reason.errorNumber == EIO || reason.errorNumber == ENXIO ||
                              reason.errorNumber == ENODEV;
        portGone(vanished ? M8LostReason::portVanished : M8LostReason::readError);
        break;
    }
    }
}

void M8RemoteViewModel::livenessTick()
{
    if (m_state.kind != M8RemoteState::Kind::live || !m_link)
        return;
    const std::int64_t received = m_link->receivedBytes();
    // Bytes are sent only after a silent period: 5000 at both ticks sends the probe, 5000 then
    // 5200 does not. Silence alone never ends the link; a write that fails does.
    if (received == m_lastReceived) {
        // The completion runs on the port's thread, so the result hops back to the GUI thread,
        // where the link may have been replaced by then.
        const auto vanished =
            m_workers.reporter([this, weak = std::weak_ptr<M8RemoteLink>(m_link)] {
                const std::shared_ptr<M8RemoteLink> link = weak.lock();
                if (link && link == m_link)
                    portGone(M8LostReason::portVanished);
            });
        m_link->port().send(M8Send::probe(), [vanished](bool allWritten) {
            if (!allWritten)
                vanished();
        });
    }
    m_lastReceived = received;
    arm(m_livenessTimer, kLivenessPeriod, &M8RemoteViewModel::livenessTick);
}

// The reason is kept aside and shown only if the grace period runs out. m_wasLive is left as it
// is, unlike in stop().
void M8RemoteViewModel::portGone(M8LostReason reason)
{
    disconnect(false);
    m_goneReason = reason;
    setState(M8RemoteState::of(M8RemoteState::Kind::portGone));
    arm(m_graceTimer, kGracePeriod, &M8RemoteViewModel::graceExpired);
}

void M8RemoteViewModel::graceExpired()
{
    if (m_state.kind != M8RemoteState::Kind::portGone)
        return;
    disarm(m_graceTimer);
    setState(M8RemoteState::lost(m_goneReason));
}

void M8RemoteViewModel::stop()
{
    // Cleared before the checks, so it takes effect even with no link open.
    m_wasLive = false;
    if (m_state.kind == M8RemoteState::Kind::portGone) {
        disarm(m_graceTimer);
        setState(M8RemoteState::of(M8RemoteState::Kind::noM8));
        return;
    }
    if (!m_link)
        return;
    disconnect(true);
    setState(M8RemoteState::of(M8RemoteState::Kind::ready));
}

// Leaves the state to the caller, which sets it afterwards. With no link it returns at once, so
// repeated calls do no harm.
void M8RemoteViewModel::disconnect(bool goodbye)
{
    if (!m_link)
        return;
    // The local pointer keeps the link alive to the end of this call, while the emptied m_link
    // makes events still under way count as stale.
    const std::shared_ptr<M8RemoteLink> link = std::move(m_link);
    m_link.reset();
    m_probing = false;
    disarm(m_probeTimer);
    disarm(m_firstRedrawTimer);
    disarm(m_secondRedrawTimer);
    disarm(m_timeoutTimer);
    disarm(m_livenessTimer);
    m_audioMonitor.stop();
    m_keys.releaseAll();
    publishKeyjazz();
    if (goodbye)
        link->port().send(M8Send::goodbye());
    // Queued behind the goodbye, so that is written first. M8SerialPort drops its callbacks on
    // this path, so no closed event follows.
    link->port().close();
}

void M8RemoteViewModel::send(const QByteArray &bytes)
{
    if (m_link)
        m_link->port().send(bytes);
}

} // namespace quillo
