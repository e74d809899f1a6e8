// What the remote model does on the user's behalf: eject, keys, audio, volume, the goodbye at
// quit.

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "remote/Log.h"
#include "remote/M8RemoteViewModel.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace quillo {

void M8RemoteViewModel::ejectCard()
{
    if (m_state.kind != M8RemoteState::Kind::diskMode ||
        m_state.diskMode.kind != M8DiskMode::Kind::mounted)
        return;
    const QString id = m_state.diskMode.cardID;
    if (busyStatus(id))
        return;
    const std::optional<M8Volume> volume = m_watcher->snapshot().volume(m_serial);
    if (!volume)
        return;
    std::optional<SDCard> card;
    for (const SDCard &detected : m_cards.detectedCards()) {
        if (detected.diskUtilUUID == id) {
            card = detected;
            break;
        }
    }
    if (!card)
        card = SDCard{volume->mountPath, QFileInfo(volume->mountPath).fileName(),
                      volume->volumeUUID, SDCard::Kind::m8};
    m_ejectingCardID = id;
    setState(M8RemoteState::disk(M8DiskMode::ejecting(id)));
    // Runs on only while the model lives.
    m_eject(*card).then(this, [this](const std::optional<QString> &failure) {
        if (failure) {
            m_ejectingCardID.reset();
            setNotice(M8RemoteNotice{M8RemoteNotice::Kind::ejectFailed, *failure});
        } else {
            m_cleanEject = true;
        }
        reconcile();
    });
}

bool M8RemoteViewModel::handleKey(const M8KeyEvent &event)
{
    if (m_state.kind != M8RemoteState::Kind::live || !m_link)
        return true;
    M8KeyMachine::Result result;
    switch (event.kind) {
    case M8KeyEvent::Kind::keyDown:
        result = m_keys.keyDown(event.keyCode, event.flags, event.isRepeat);
        break;
    case M8KeyEvent::Kind::keyUp:
        result = m_keys.keyUp(event.keyCode, event.flags, event.isRepeat);
        break;
    case M8KeyEvent::Kind::flagsChanged:
        result = m_keys.flagsChanged(event.keyCode, event.flags, event.isRepeat);
        break;
    }
    if (!result.bytes.isEmpty())
        send(result.bytes);
    publishKeyjazz();
    return result.passThrough;
}

void M8RemoteViewModel::releaseAllKeys()
{
    m_keys.releaseAll();
    if (m_state.kind == M8RemoteState::Kind::live && m_link)
        send(M8Send::releaseAll());
}

void M8RemoteViewModel::setAudioOn(bool on)
{
    m_settings.setRemoteAudioOn(on);
    if (!on)
        m_audioMonitor.stop();
    else if (m_state.kind == M8RemoteState::Kind::live)
        startAudio();
}

void M8RemoteViewModel::startAudio()
{
    m_audioMonitor.setVolume(M8AudioMonitor::clampedVolume(m_settings.remoteVolume()));
    m_audioMonitor.start(m_serial);
}

void M8RemoteViewModel::setVolume(double volume)
{
    // Not finite counts as 0; stored as the double it is, not the monitor's float.
    const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    m_settings.setRemoteVolume(clamped);
    m_audioMonitor.setVolume(clamped);
}

void M8RemoteViewModel::shutdown()
{
    const std::shared_ptr<M8SerialPortProtocol> port = m_link ? m_link->portHandle() : nullptr;
    stop();
    if (!port)
        return;
    // A worker waits out the goodbye and the close, so the quit's wait for every model's work
    // holds the process until they have run, and the GUI thread never waits on the port.
    m_workers.run([port](std::stop_token) {
        if (!port->waitForQueued(kGoodbyeWait))
            qCWarning(lcRemoteLink) << "The M8's port did not close in time at quit";
    });
}

} // namespace quillo
