#pragma once

#include "remote/M8RemoteRecords.h"
#include "remote/ui/RemoteTexts.h"

#include <QWidget>

#include <optional>

namespace quillo {

class AppSettings;
class M8MonitorIndicator;
class M8MonitorKey;
class M8MonitorKnob;
class M8MonitorPowerKey;
class M8RemoteViewModel;

// The REMOTE status block: the M8's model line over the link's state word and its suffix, bold
// monospaced, each line cut at the end when too long. Its tooltip explains an audio problem.
class RemoteStatusBlock : public QWidget
{
public:
    static constexpr double kLineSpacing = 2;

    explicit RemoteStatusBlock(QWidget *parent = nullptr);

    void setValues(const std::optional<M8DeviceInfo> &info, const M8RemoteState &state,
                   const M8AudioStatus &audio, bool keysToM8);
    const QString &modelLine() const { return m_modelLine; }
    const QString &stateWord() const { return m_stateWord; }
    const std::optional<RemoteStatusSuffix> &suffix() const { return m_suffix; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_modelLine;
    QString m_stateWord;
    std::optional<RemoteStatusSuffix> m_suffix;
};

// The latency readout beside the AUDIO key: as wide as "999 ms" whatever it shows.
class RemoteLatencyReadout : public QWidget
{
public:
    explicit RemoteLatencyReadout(QWidget *parent = nullptr);

    void setLatency(std::optional<double> milliseconds);
    const QString &text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The chin's row of the REMOTE tab: status block, KEYJAZZ, AUDIO with its latency, VOL and the
// power key, drawn from the remote model and the settings. `focusGlass` gives the screen glass
// the keyboard (the power key's connect does that first). GUI thread.
class RemoteControlsStrip : public QWidget
{
public:
    static constexpr int kSpacing = 12;

    RemoteControlsStrip(M8RemoteViewModel &remote, AppSettings &settings,
                        std::function<void()> focusGlass, QWidget *parent = nullptr);

    // keysToM8 changed: the status block's hint follows.
    void setKeysToM8(bool keysToM8);
    // A press of the power key, from the state at this moment.
    void pressPowerKey();

    RemoteStatusBlock &statusBlock() const { return *m_status; }
    M8MonitorIndicator &keyjazz() const { return *m_keyjazz; }
    M8MonitorKey &audioKey() const { return *m_audio; }
    RemoteLatencyReadout &latency() const { return *m_latency; }
    M8MonitorKnob &volume() const { return *m_volume; }
    M8MonitorPowerKey &powerKey() const { return *m_power; }

private:
    void refresh();

    M8RemoteViewModel &m_remote;
    AppSettings &m_settings;
    std::function<void()> m_focusGlass;
    bool m_keysToM8 = false;
    RemoteStatusBlock *m_status;
    M8MonitorIndicator *m_keyjazz;
    M8MonitorKey *m_audio;
    RemoteLatencyReadout *m_latency;
    M8MonitorKnob *m_volume;
    M8MonitorPowerKey *m_power;
};

} // namespace quillo
