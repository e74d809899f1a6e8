#include "midi/Log.h"
#include "midi/MIDIHub.h"

#include <QFileInfo>
#include <QTimer>

#include <RtMidi.h>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace quillo {

namespace {

constexpr int kPollMs = 1000;

// The channel-voice message at the start of `bytes`, if it is one.
std::optional<MIDIMessage> channelVoice(const std::vector<unsigned char> &bytes)
{
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] > 0xEF)
        return std::nullopt;
    const int kind = bytes[0] >> 4;
    const std::size_t length = (kind == 0xC || kind == 0xD) ? 2 : 3;
    if (bytes.size() < length)
        return std::nullopt;
    MIDIMessage message;
    message.status = bytes[0];
    message.data1 = bytes[1] & 0x7F;
    message.data2 = length == 3 ? (bytes[2] & 0x7F) : 0;
    return message;
}

// One RtMidi input per connected source, all named "Quillo In" under the client "Quillo".
class RtMidiInput : public MIDIInputBackend
{
public:
    RtMidiInput(Callbacks callbacks, RtMidi::Api api)
        : m_callbacks(std::move(callbacks)), m_api(api)
    {
        m_poll.setInterval(kPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (connectSources())
                m_callbacks.sourcesChanged();
        });
    }

    // False without a sequencer.
    bool start()
    {
        try {
            m_lister = std::make_unique<RtMidiIn>(m_api, "Quillo");
        } catch (const RtMidiError &error) {
            qCInfo(lcMidi) << "no MIDI input:" << error.what();
            return false;
        }
        connectSources();
        m_poll.start();
        return true;
    }

    QStringList sourceNames() const override
    {
        QStringList names;
        for (const auto &[name, port] : m_ports)
            names.append(name);
        return names;
    }

    std::optional<QString> sourceName(quint32 source) const override
    {
        for (const auto &[name, port] : m_ports) {
            if (port.id == source)
                return name;
        }
        return std::nullopt;
    }

private:
    // What an input's thread needs: where its messages go, their source, and when the source's
    // last message came in (touched by that thread only).
    struct Context {
        Callbacks *callbacks = nullptr;
        quint32 source = 0;
        std::optional<Clock::TimePoint> last;
    };
    struct Port {
        quint32 id = 0;
        // Declared first, so it outlives the input.
        std::unique_ptr<Context> context;
        std::unique_ptr<RtMidiIn> input;
    };

    // Connects new sources and drops gone ones; true when the list changed.
    bool connectSources()
    {
        std::map<QString, bool> present;
        try {
            const unsigned count = m_lister->getPortCount();
            for (unsigned i = 0; i < count; ++i)
                present[QString::fromStdString(m_lister->getPortName(i))] = true;
        } catch (const RtMidiError &error) {
            qCWarning(lcMidi) << "cannot list MIDI sources:" << error.what();
            return false;
        }
        bool changed = false;
        for (auto it = m_ports.begin(); it != m_ports.end();) {
            if (present.count(it->first) == 0) {
                it = m_ports.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        for (const auto &[name, unused] : present) {
            if (m_ports.count(name) != 0)
                continue;
            if (auto port = open(name)) {
                m_ports.emplace(name, std::move(*port));
                changed = true;
            }
        }
        return changed;
    }

    std::optional<Port> open(const QString &name)
    {
        try {
            Port port;
            port.id = ++m_lastID;
            port.input = std::make_unique<RtMidiIn>(m_api, "Quillo");
            const std::string wanted = name.toStdString();
            const unsigned count = port.input->getPortCount();
            unsigned index = count;
            for (unsigned i = 0; i < count; ++i) {
                if (port.input->getPortName(i) == wanted) {
                    index = i;
                    break;
                }
            }
            if (index == count)
                return std::nullopt;
            port.context = std::make_unique<Context>(Context{&m_callbacks, port.id, std::nullopt});
            // Every message reaches the callback, even those it drops, so that no time between
            // two messages goes uncounted (RtMidi's JACK input times the ones it ignores too).
            port.input->ignoreTypes(false, false, false);
            port.input->setCallback(
                [](double sinceLast, std::vector<unsigned char> *bytes, void *data) {
                    auto &context = *static_cast<Context *>(data);
                    // RtMidi gives the MIDI system's time since the source's last message.
                    const Clock::TimePoint at =
                        context.last ? *context.last + std::chrono::duration_cast<Clock::Duration>(
                                                           std::chrono::duration<double>(sinceLast))
                                     : std::chrono::steady_clock::now();
                    context.last = at;
                    if (const auto message = channelVoice(*bytes))
                        context.callbacks->deliver(*message, context.source, at);
                },
                port.context.get());
            port.input->openPort(index, "Quillo In");
            return port;
        } catch (const RtMidiError &error) {
            qCWarning(lcMidi) << "cannot open MIDI source" << name << error.what();
            return std::nullopt;
        }
    }

    Callbacks m_callbacks;
    RtMidi::Api m_api;
    QTimer m_poll;
    std::unique_ptr<RtMidiIn> m_lister;
    std::map<QString, Port> m_ports;
    quint32 m_lastID = 0;
};

} // namespace

std::unique_ptr<MIDIInputBackend> makeRtMidiInput(MIDIInputBackend::Callbacks callbacks,
                                                  MIDIInputApi api)
{
    // Without the sequencer device RtMidi only complains: ask the file system first.
    if (api == MIDIInputApi::alsa && !QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
        return nullptr;
    auto input = std::make_unique<RtMidiInput>(
        std::move(callbacks), api == MIDIInputApi::jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA);
    if (!input->start())
        return nullptr;
    return input;
}

} // namespace quillo
