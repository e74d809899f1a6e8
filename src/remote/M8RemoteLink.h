#pragma once

#include "remote/M8DisplayProtocol.h"
#include "remote/M8Framebuffer.h"
#include "remote/M8RemoteRecords.h"
#include "remote/M8SerialPort.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillo {

// Ties one open port of the M8 to the shared framebuffer: every chunk read is counted, decoded
// and painted in one go, and the few facts the owner needs come out as events. The link never
// writes; its owner writes through the port.
//
// Created on the GUI thread; `receive` and `portClosed` run on the port's thread, which also
// calls `onEvent`. The port's callbacks hold the link until the port closes.
class M8RemoteLink
{
public:
    struct Event {
        enum class Kind {
            info,       // a system-info frame arrived (each time)
            closed,     // the port ended by itself; never after the owner's close
            background, // the M8 painted its full-screen background (once per link)
        };
        Kind kind = Kind::info;
        M8DeviceInfo info;                        // with `info`
        M8SerialPortProtocol::CloseReason reason; // with `closed`
    };

    // Installs the link as the port's data and close callbacks. The owner then sets `onEvent`
    // and starts the port.
    static std::shared_ptr<M8RemoteLink> create(std::shared_ptr<M8SerialPortProtocol> port,
                                                std::shared_ptr<M8Framebuffer> framebuffer);

    M8SerialPortProtocol &port() const { return *m_port; }
    const std::shared_ptr<M8SerialPortProtocol> &portHandle() const { return m_port; }

    // Bytes received on this link so far, bytes of thrown-away frames included. Any thread.
    std::int64_t receivedBytes() const;
    // Frames the decoder threw away (bad escape, too long). Any thread.
    int droppedFrames() const { return m_droppedFrames.load(std::memory_order_relaxed); }

    // Port thread.
    void receive(const std::uint8_t *bytes, std::size_t count);
    void portClosed(M8SerialPortProtocol::CloseReason reason);

    // Set by the owner before the port starts; called on the port's thread.
    std::function<void(const Event &)> onEvent;

private:
    M8RemoteLink(std::shared_ptr<M8SerialPortProtocol> port,
                 std::shared_ptr<M8Framebuffer> framebuffer);

    std::shared_ptr<M8SerialPortProtocol> m_port;
    std::shared_ptr<M8Framebuffer> m_framebuffer;
    mutable std::mutex m_counterMutex;
    std::int64_t m_counter = 0;
    std::atomic<int> m_droppedFrames{0};
    M8SLIPDecoder m_decoder;
    std::vector<M8Command> m_commands;
    bool m_sawBackground = false;
};

} // namespace quillo
