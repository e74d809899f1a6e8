/*
 * Builds the row of controls under the mirrored screen and keeps it in step with the remote model
 * and the settings. Presses and knob turns go to the model, not to the widgets' own look; signals
 * from the model, the settings and the theme then lead to refresh(), which reads all values again
 * and hands them to the widgets. The status block and the latency readout only format and paint
 * what they were last given. The model and the settings are held by reference and must outlive the
 * strip.
 */
#include "remote/ui/RemoteControls.h"

#include "core/AppSettings.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/M8MonitorKey.h"
#include "remote/ui/M8MonitorKnob.h"
#include "remote/ui/M8MonitorPowerKey.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

using Kind = M8RemoteState::Kind;

// Used for both measuring and painting; the size hint and the elision are right only while the two
// share one font.
QFont statusFont()
{
    QFont font = m8MonitorLegendFont(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

const QString &separator()
{
    static const QString text = QStringLiteral(" · ");
    return text;
}

// The lamp tells what the audio is really doing, whereas the key's down position follows the
// setting, so the key can be down with its lamp dark.
M8MonitorLED audioLED(const M8AudioStatus &audio)
{
    switch (audio.kind) {
    case M8AudioStatus::Kind::playing:
        return M8MonitorLED::on;
    case M8AudioStatus::Kind::starting:
        return M8MonitorLED::pulsing;
    default:
        return M8MonitorLED::off;
    }
}

M8MonitorLED powerLED(const M8RemoteState &state)
{
    switch (state.kind) {
    case Kind::connecting:
    // A vanished port pulses like a connection being made, since the key's help speaks of waiting
    // for the M8 to come back.
    case Kind::portGone:
        return M8MonitorLED::pulsing;
    case Kind::live:
        return M8MonitorLED::on;
    default:
        return M8MonitorLED::off;
    }
}

} // namespace

RemoteStatusBlock::RemoteStatusBlock(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void RemoteStatusBlock::setValues(const std::optional<M8DeviceInfo> &info,
                                  const M8RemoteState &state, const M8AudioStatus &audio,
                                  bool keysToM8)
{
    const Theme &t = Theme::current();
    m_modelLine = remoteModelLine(info);
    m_stateWord = remoteStateWord(state);
    // The suffix gets its colour from the theme of this moment. The block's own theme handler
    // doesn't renew it; the strip does, by calling setValues() again from refresh().
    m_suffix = remoteStatusSuffix(audio, state, keysToM8,
                                  {t.m8Palette().warn, t.m8Accent(), t.monitor().keyInk});
    const std::optional<QString> help = remoteAudioHelp(audio);
    // Help about the audio comes first, then the suffix in full, as it may be cut short on screen.
    // With neither, the empty string clears an earlier tip.
    setToolTip(help ? *help : m_suffix ? m_suffix->text : QString());
    QString spoken = m_modelLine + QLatin1Char('\n') + m_stateWord;
    if (m_suffix)
        spoken += separator() + m_suffix->text;
    setAccessibleName(spoken);
    updateGeometry();
    update();
}

QSize RemoteStatusBlock::sizeHint() const
{
    const QFontMetricsF metrics(statusFont());
    QString second = m_stateWord;
    if (m_suffix)
        second += separator() + m_suffix->text;
    const double width =
        std::max(metrics.horizontalAdvance(m_modelLine), metrics.horizontalAdvance(second));
    return QSize(int(std::ceil(width)), int(std::ceil(2 * metrics.height() + kLineSpacing)));
}

// A minimum width of 0 lets the layout squeeze the block below its text, which paintEvent() then
// elides; the height for two lines is kept.
QSize RemoteStatusBlock::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void RemoteStatusBlock::paintEvent(QPaintEvent *)
{
    const QFont font = statusFont();
    const QFontMetricsF metrics(font);
    const QColor ink = Theme::current().monitor().keyInk;
    QPainter painter(this);
    painter.setFont(font);
    const double line = metrics.height();
    const double top = (height() - 2 * line - kLineSpacing) / 2;
    const double width = this->width();
    painter.setPen(ink);
    painter.drawText(QRectF(0, top, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_modelLine, Qt::ElideRight, width));
    const QRectF second(0, top + line + kLineSpacing, width, line);
    const QString word = metrics.elidedText(m_stateWord, Qt::ElideRight, width);
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, word);
    // Once the state word itself is cut short there is no room left for a suffix.
    if (!m_suffix || word != m_stateWord)
        return;
    // The suffix starts where the word ends and gets the rest of the line: in a width of 200, a
    // word of 60 leaves 140 for separator and text. It is drawn separately because its colour
    // differs.
    const double left = metrics.horizontalAdvance(word);
    painter.setPen(m_suffix->colour);
    painter.drawText(second.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(separator() + m_suffix->text, Qt::ElideRight,
                                        std::max(0.0, width - left)));
}

RemoteLatencyReadout::RemoteLatencyReadout(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("How late the M8's audio plays on this computer"));
    setLatency(std::nullopt);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// No updateGeometry() is needed, because the size hint doesn't depend on the text.
void RemoteLatencyReadout::setLatency(std::optional<double> milliseconds)
{
    m_text = remoteLatencyText(milliseconds);
    setAccessibleName(QStringLiteral("Audio latency"));
    setAccessibleDescription(remoteLatencySpoken(milliseconds));
    update();
}

QSize RemoteLatencyReadout::sizeHint() const
{
    const QFontMetricsF metrics(m8MonitorLegendFont(false));
    // Measured on a fixed sample, so the controls beside the readout don't shift as the number
    // changes.
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("999 ms")))),
                 int(std::ceil(metrics.height())));
}

void RemoteLatencyReadout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m8MonitorLegendFont(false));
    painter.setPen(Theme::current().monitor().keyInk);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

RemoteControlsStrip::RemoteControlsStrip(M8RemoteViewModel &remote, AppSettings &settings,
                                         std::function<void()> focusGlass, QWidget *parent)
    : QWidget(parent), m_remote(remote), m_settings(settings), m_focusGlass(std::move(focusGlass)),
      m_status(new RemoteStatusBlock(this)),
      m_keyjazz(new M8MonitorIndicator(QStringLiteral("KEYJAZZ"), this)),
      m_audio(new M8MonitorKey(QStringLiteral("AUDIO"), this)),
      m_latency(new RemoteLatencyReadout(this)),
      m_volume(new M8MonitorKnob(QStringLiteral("VOL"), this)), m_power(new M8MonitorPowerKey(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    // The status block alone has a stretch factor, so it takes the spare width and the controls
    // stay together on the right.
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    row->addWidget(m_keyjazz, 0, Qt::AlignVCenter);
    // A nested row gives the readout its own, fixed distance of 8 from the AUDIO key it belongs
    // to.
    auto *audio = new QHBoxLayout;
    audio->setSpacing(8);
    audio->addWidget(m_audio, 0, Qt::AlignVCenter);
    audio->addWidget(m_latency, 0, Qt::AlignVCenter);
    row->addLayout(audio);
    row->addWidget(m_volume, 0, Qt::AlignVCenter);
    row->addWidget(m_power, 0, Qt::AlignVCenter);

    m_keyjazz->setToolTip(
        QStringLiteral("Esc turns keyjazz on: the letter rows play notes on the M8"));
    m_audio->setToolTip(QStringLiteral("Play the M8's USB audio on this computer"));
    // Asks for the opposite of the stored setting, not of the audio's current status, so a press
    // while the audio is still starting turns it off.
    m_audio->setAction([this] { m_remote.setAudioOn(!m_settings.remoteAudioOn()); });
    m_volume->setToolTip(QStringLiteral("The M8's audio on this computer, not the system volume"));
    m_volume->setSet([this](double volume) { m_remote.setVolume(volume); });
    m_power->setAction([this] { pressPowerKey(); });

    // The braced list compiles only while all these signals have the same pointer type; one with
    // other parameters needs its own connect().
    for (auto signal : {&M8RemoteViewModel::stateChanged, &M8RemoteViewModel::infoChanged,
                        &M8RemoteViewModel::audioChanged, &M8RemoteViewModel::audioLatencyChanged,
                        &M8RemoteViewModel::keyjazzChanged})
        connect(&remote, signal, this, &RemoteControlsStrip::refresh);
    connect(&settings, &AppSettings::settingChanged, this, [this](const QString &key) {
        // Other settings don't show in the strip, so their changes are ignored.
        if (key == AppSettings::kRemoteAudioOnKey || key == AppSettings::kRemoteVolumeKey)
            refresh();
    });
    connect(&Theme::current(), &Theme::changed, this, &RemoteControlsStrip::refresh);
    // Fills the widgets at once; until a first signal they would otherwise show no state.
    refresh();
}

void RemoteControlsStrip::setKeysToM8(bool keysToM8)
{
    if (keysToM8 == m_keysToM8)
        return;
    m_keysToM8 = keysToM8;
    refresh();
}

// The action is worked out from the state at the moment of the click, not from the legend last
// shown.
void RemoteControlsStrip::pressPowerKey()
{
    switch (powerKeySpec(m_remote.state()).action) {
    case PowerKeyAction::connect: {
        // The focus moves to the glass before the connection starts, even if no connection
        // follows.
        if (m_focusGlass)
            m_focusGlass();
        // The callback can run any code, so the state is read again after it. These three kinds
        // are the ones powerKeySpec() maps to `connect`.
        const Kind kind = m_remote.state().kind;
        if (kind == Kind::lost || kind == Kind::ready || kind == Kind::portBusy)
            m_remote.connect();
        break;
    }
    case PowerKeyAction::cancel:
        if (m_remote.state().kind == Kind::connecting)
            m_remote.stop();
        break;
    case PowerKeyAction::disconnect:
        m_remote.stop();
        break;
    case PowerKeyAction::unavailable:
        break;
    }
}

// Rebuilds everything from the sources whichever signal arrived, so the order of signals doesn't
// matter and a new source only needs a connection to this method.
void RemoteControlsStrip::refresh()
{
    const M8RemoteState &state = m_remote.state();
    m_status->setValues(m_remote.info(), state, m_remote.audio(), m_keysToM8);
    const M8KeyjazzStatus &keyjazz = m_remote.keyjazz();
    m_keyjazz->setLED(keyjazz.isOn ? M8MonitorLED::on : M8MonitorLED::off);
    m_keyjazz->setDetail(remoteKeyjazzDetail(keyjazz));
    m_audio->setLED(audioLED(m_remote.audio()));
    m_audio->setDown(m_settings.remoteAudioOn());
    m_latency->setLatency(m_remote.audioLatencyMS());
    m_volume->setValue(m_settings.remoteVolume());
    // Legend, help and enabled state come from one spec, the same mapping pressPowerKey() uses, so
    // what the key says agrees with what it does.
    const PowerKeySpec spec = powerKeySpec(state);
    m_power->setLegend(spec.title);
    m_power->setHelp(spec.help);
    m_power->setLED(powerLED(state));
    // Disabled in USB drive mode and without an M8, where a click could do nothing.
    m_power->setEnabled(spec.action != PowerKeyAction::unavailable);
}

} // namespace quillo
