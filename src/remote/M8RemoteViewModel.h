#pragma once

#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "remote/M8AudioMonitor.h"
#include "remote/M8DeviceMonitor.h"
#include "remote/M8Framebuffer.h"
#include "remote/M8KeyEventFront.h"
#include "remote/M8KeyMachine.h"
#include "remote/M8RemoteLink.h"
#include "remote/M8RemoteRecords.h"
#include "remote/M8SerialPort.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class CardRegistry;

// REMOTE mode (GUI thread): follows the attached M8 devices and derives one state from them,
// opens and closes the serial link and drives the display protocol with its timers, checks that a
// live link is still there, identifies a newly attached M8 with a short probe, and, while the M8
// is in disk mode, follows what the card registry and the operation lock say of its card. Also the
// user's operations: keys, audio, volume, eject, and the goodbye at quit.
class M8RemoteViewModel : public QObject
{
    Q_OBJECT

public:
    using OpenPort = std::function<std::shared_ptr<M8SerialPortProtocol>(const QString &path)>;
    // Ejects a card: nothing when it went, else the text to show.
    using Eject = std::function<QFuture<std::optional<QString>>(const SDCard &card)>;

    // What the model runs on; empty fields take the machine's own.
    struct Options {
        std::unique_ptr<M8DeviceWatching> watcher; // an M8DeviceMonitor
        OpenPort openPort;                         // M8SerialPort::open (throws OpenError)
        Clock *clock = nullptr;                    // the card registry's clock
        M8AudioMonitor::Operations audio;
        Eject eject; // the card registry's eject
        std::shared_ptr<M8Framebuffer> framebuffer;
    };

    static constexpr Clock::Duration kFirstRedraw = std::chrono::milliseconds(500);
    static constexpr Clock::Duration kSecondRedraw = std::chrono::milliseconds(600);
    static constexpr Clock::Duration kAnswerTimeout = std::chrono::milliseconds(2600);
    static constexpr Clock::Duration kProbeTimeout = std::chrono::milliseconds(1500);
    static constexpr Clock::Duration kLivenessPeriod = std::chrono::seconds(2);
    static constexpr Clock::Duration kGracePeriod = std::chrono::seconds(3);
    static constexpr Clock::Duration kCountdownStep = std::chrono::seconds(1);
    // The goodbye's write waits for room up to 0.5 s and the close drains up to 0.1 s.
    static constexpr std::chrono::milliseconds kGoodbyeWait = std::chrono::seconds(2);

    M8RemoteViewModel(CardRegistry &cards, AppSettings &settings, QObject *parent = nullptr);
    M8RemoteViewModel(CardRegistry &cards, AppSettings &settings, Options options,
                      QObject *parent = nullptr);
    ~M8RemoteViewModel() override;

    AppSettings &settings() const { return m_settings; }
    M8AudioMonitor &audioMonitor() { return m_audioMonitor; }
    // The one framebuffer of REMOTE mode, shared with every link and the screen.
    const std::shared_ptr<M8Framebuffer> &framebuffer() const { return m_framebuffer; }
    M8DeviceWatching &watcher() const { return *m_watcher; }

    // Published.
    const M8RemoteState &state() const { return m_state; }
    const std::optional<M8DeviceInfo> &info() const { return m_info; }
    const M8AudioStatus &audio() const { return m_audio; }
    std::optional<double> audioLatencyMS() const { return m_audioLatencyMS; }
    const std::optional<M8Identity> &identity() const { return m_identity; }
    const std::optional<M8MountedCard> &mountedCard() const { return m_mountedCard; }
    const M8KeyjazzStatus &keyjazz() const { return m_keyjazz; }
    const std::optional<M8RemoteNotice> &notice() const { return m_notice; }
    // Whether "Connect to M8" may be chosen (the menu state).
    bool canConnect() const { return m_canConnect; }

    // The open link (a connection or a probe), for the owner's tests.
    const std::shared_ptr<M8RemoteLink> &link() const { return m_link; }
    bool isProbing() const { return m_probing; }
    bool wasLive() const { return m_wasLive; }

    // Only the first call in a run has an effect.
    void startWatching();
    void connect();
    void stop();

    // --- User operations ---
    void ejectCard();
    // True when the event goes on to the rest of the app.
    bool handleKey(const M8KeyEvent &event);
    void releaseAllKeys();
    void setAudioOn(bool on);
    void setVolume(double volume);
    void startAudio();
    // The goodbye at quit: stops, then has a worker wait (at most kGoodbyeWait) until the
    // port's queued work has run; returns at once.
    void shutdown();
    // The REMOTE screen's notice card was dismissed.
    void dismissNotice();

    // The status shown while an operation or a backup state holds the card, if any.
    std::optional<QString> busyStatus(const QString &cardID) const;

Q_SIGNALS:
    void stateChanged();
    void infoChanged();
    void identityChanged(const std::optional<quillo::M8Identity> &identity);
    void mountedCardChanged(const std::optional<quillo::M8MountedCard> &card);
    void audioChanged();
    void audioLatencyChanged();
    void keyjazzChanged();
    void noticeChanged();
    void canConnectChanged(bool canConnect);

private:
    // Device side.
    void handleDeviceChange(const QList<M8DeviceEvent> &events);
    void reconcile();
    void reconcileSerial();
    void reconcileDisk(const std::optional<M8Volume> &volume);
    QString cardID(const M8Volume &volume) const;

    // Link side.
    std::shared_ptr<M8SerialPortProtocol> openLinkPort(bool quiet);
    void makeLink(std::shared_ptr<M8SerialPortProtocol> port);
    void probe();
    void endProbe();
    void startDisplay();
    void redraw();
    void answerTimedOut();
    void handleLinkEvent(const M8RemoteLink::Event &event);
    void livenessTick();
    void portGone(M8LostReason reason);
    void graceExpired();
    void disconnect(bool goodbye);
    void send(const QByteArray &bytes);

    // Published values, each announced only when it changes.
    void setState(const M8RemoteState &state);
    void setInfo(const M8DeviceInfo &info);
    void setIdentity(const M8Identity &identity);
    void setMountedCard(const std::optional<M8MountedCard> &card);
    void setAudio(const M8AudioStatus &status);
    void setAudioLatency(std::optional<double> latency);
    void publishKeyjazz();
    void setNotice(const std::optional<M8RemoteNotice> &notice);

    // One-shot timers: arming a field cancels what it held.
    void arm(Clock::CallId &timer, Clock::Duration delay, void (M8RemoteViewModel::*body)());
    void disarm(Clock::CallId &timer);

    CardRegistry &m_cards;
    AppSettings &m_settings;
    std::unique_ptr<M8DeviceWatching> m_watcher;
    OpenPort m_openPort;
    Clock &m_clock;
    M8AudioMonitor m_audioMonitor;
    Eject m_eject;
    std::shared_ptr<M8Framebuffer> m_framebuffer;

    M8RemoteState m_state;
    std::optional<M8DeviceInfo> m_info;
    M8AudioStatus m_audio;
    std::optional<double> m_audioLatencyMS;
    std::optional<M8Identity> m_identity;
    std::optional<M8MountedCard> m_mountedCard;
    M8KeyjazzStatus m_keyjazz;
    std::optional<M8RemoteNotice> m_notice;
    bool m_canConnect = false;

    bool m_watching = false;
    std::optional<QString> m_serial;
    std::optional<quint64> m_portRegistryID;
    std::optional<QString> m_lastVolumeUUID;
    std::optional<QString> m_lastCardID;
    std::shared_ptr<M8RemoteLink> m_link;
    M8KeyMachine m_keys;
    bool m_wasLive = false;
    int m_attempt = 0;
    bool m_probing = false;
    M8LostReason m_goneReason = M8LostReason::portVanished;
    std::optional<QString> m_ejectingCardID;
    bool m_diskEpisode = false;
    std::optional<QString> m_episodeCardID;
    bool m_cleanEject = false;
    std::int64_t m_lastReceived = 0;

    Clock::CallId m_probeTimer = 0;
    Clock::CallId m_firstRedrawTimer = 0;
    Clock::CallId m_secondRedrawTimer = 0;
    Clock::CallId m_timeoutTimer = 0;
    Clock::CallId m_graceTimer = 0;
    Clock::CallId m_livenessTimer = 0;
    Clock::CallId m_countdownTimer = 0; // on the backup model's clock

    ModelWorkers m_workers{this};
};

} // namespace quillo
