/*
 * Carries each chunk from the port through the decoder into the framebuffer and reports what the
 * owner has to know. Decoder state lives as long as the link, and the command list is reused from
 * chunk to chunk.
 */
#include "remote/M8RemoteLink.h"

namespace quillo {

namespace {

// Commands a chunk of the largest read can hold, roughly; the batch grows past it if needed.
constexpr std::size_t kCommandReserve = 1024;

} // namespace

std::shared_ptr<M8RemoteLink> M8RemoteLink::create(std::shared_ptr<M8SerialPortProtocol> port,
                                                   std::shared_ptr<M8Framebuffer> framebuffer)
{
    std::shared_ptr<M8RemoteLink> link(new M8RemoteLink(std::move(port), std::move(framebuffer)));
    // The callback owns the link and the link owns the port, a cycle that keeps both alive until
    // the port drops its callbacks.
    link->m_port->onData = [link](const std::uint8_t *bytes, std::size_t count) {
        link->receive(bytes, count);
    };
    link->m_port->onClose = [link](M8SerialPortProtocol::CloseReason reason) {
        link->portClosed(reason);
    };
    return link;
}

M8RemoteLink::M8RemoteLink(std::shared_ptr<M8SerialPortProtocol> port,
                           std::shared_ptr<M8Framebuffer> framebuffer)
    : m_port(std::move(port)), m_framebuffer(std::move(framebuffer))
{
    m_commands.reserve(kCommandReserve);
}

std::int64_t M8RemoteLink::receivedBytes() const
{
    std::lock_guard lock(m_counterMutex);
    return m_counter;
}

void M8RemoteLink::receive(const std::uint8_t *bytes, std::size_t count)
{
    {
        // The lock covers only the count, so a reader on another thread never waits for decoding
        // or painting.
        std::lock_guard lock(m_counterMutex);
        m_counter += std::int64_t(count);
    }
    // Clearing keeps the capacity, so a usual chunk needs no new allocation for the list.
    m_commands.clear();
    m_decoder.feed(bytes, count, m_commands);
    // Copied to an atomic so other threads can read the count without touching the decoder.
    m_droppedFrames.store(m_decoder.droppedFrames(), std::memory_order_relaxed);
    if (m_commands.empty())
        return;
    const M8Framebuffer::Applied applied = m_framebuffer->applyAll(m_commands);
    // The flag is set before the call, and later background paints raise no event.
    if (applied.drewBackground && !m_sawBackground) {
        m_sawBackground = true;
        if (onEvent)
            onEvent({Event::Kind::background, {}, {}});
    }
    if (applied.info && onEvent)
        onEvent({Event::Kind::info, *applied.info, {}});
}

void M8RemoteLink::portClosed(M8SerialPortProtocol::CloseReason reason)
{
    if (onEvent)
        onEvent({Event::Kind::closed, {}, reason});
}

} // namespace quillo
