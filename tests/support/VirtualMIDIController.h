#pragma once

#include "midi/MIDIHub.h"
#include "support/JackServer.h"
#include "support/Wait.h"

#include <RtMidi.h>
#include <memory>
#include <optional>
#include <vector>

namespace quillo::test {

// A controller of the test's own on a real MIDI system: port "Out" of an RtMidi virtual output
// named "Knobs", which the hub's input finds and connects to. It counts the messages the hub
// hands on, after the subscribers that came before it, so a test can wait for each message to
// have gone through them instead of for a while. Make it after those subscribers and drop it
// before the hub.
class VirtualMIDIController
{
public:
    // On JACK, `jack` is the test's server.
    VirtualMIDIController(MIDIHub &hub, MIDIInputApi api, const JackServer *jack = nullptr)
        : m_hub(hub), m_jack(jack),
          m_out(std::make_unique<RtMidiOut>(
              api == MIDIInputApi::jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA, "Knobs"))
    {
        m_token = m_hub.subscribe([this](const MIDIHub::Event &) { ++m_heard; });
        m_out->openVirtualPort("Out");
    }
    ~VirtualMIDIController() { m_hub.unsubscribe(m_token); }
    VirtualMIDIController(const VirtualMIDIController &) = delete;
    VirtualMIDIController &operator=(const VirtualMIDIController &) = delete;

    // Waits until the hub lists the controller among its sources and the connection carries
    // messages (on JACK, once it is in the graph the server runs: a message sent earlier would
    // be lost); the source's name, or nothing when that never happened.
    std::optional<QString> connect()
    {
        QString source;
        const auto listed = [&] {
            for (const QString &name : m_hub.sourceNames()) {
                if (name.startsWith(QLatin1String("Knobs:"))) {
                    source = name;
                    return true;
                }
            }
            return false;
        };
        if (!waitUntil(listed))
            return std::nullopt;
        if (m_jack && !waitUntil([&] { return !m_jack->connections(source).isEmpty(); }))
            return std::nullopt;
        return source;
    }
    // Sends a channel-voice message at once.
    void send(std::vector<unsigned char> bytes)
    {
        m_out->sendMessage(&bytes);
        ++m_sent;
    }
    // Sends a channel-voice message and waits until the hub has handed it on; false when it
    // never came.
    bool play(std::vector<unsigned char> bytes)
    {
        send(std::move(bytes));
        return heardAll();
    }
    // Waits until the hub has handed on every message sent; false when one never came.
    bool heardAll()
    {
        return waitUntil([&] { return m_heard == m_sent; });
    }
    // Closes the port, as pulling the cable would.
    void unplug() { m_out.reset(); }

private:
    MIDIHub &m_hub;
    const JackServer *m_jack;
    std::unique_ptr<RtMidiOut> m_out;
    int m_token = 0;
    int m_sent = 0;
    int m_heard = 0;
};

} // namespace quillo::test
