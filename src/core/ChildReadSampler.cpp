/*
 * Polls how much a child process has read and passes rising counts to a handler on the sampler's
 * own thread. Each round waits for the interval, looks up the child run for the constructing
 * thread and reads its /proc entry. Destroying the jthread requests the stop, which cuts the wait
 * short, and then joins.
 */
#include "core/ChildReadSampler.h"

#include "core/ProcessRunner.h"

#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace quillo {

std::optional<qint64> processReadBytes(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::array<char, 512> text{};
    const ssize_t size = ::read(fd, text.data(), text.size());
    ::close(fd);
    // The first line: "rchar: <count>".
    constexpr char kLabel[] = "rchar: ";
    constexpr std::size_t kLabelSize = sizeof(kLabel) - 1;
    // A failed read gives -1. The cast keeps the comparison signed; as an unsigned value -1 would
    // pass as a huge size.
    if (size <= static_cast<ssize_t>(kLabelSize) ||
        std::memcmp(text.data(), kLabel, kLabelSize) != 0)
        return std::nullopt;
    qint64 bytes = 0;
    const char *end = text.data() + size;
    const auto [next, error] = std::from_chars(text.data() + kLabelSize, end, bytes);
    // The newline proves that the number was read to its end: "rchar: 4096" without it is rejected
    // rather than taken as a possibly shortened count.
    if (error != std::errc() || next == end || *next != '\n')
        return std::nullopt;
    return bytes;
}

// `owner` is captured while the constructor runs, so it names the constructing thread; get_id()
// inside the loop would name the sampler's.
ChildReadSampler::ChildReadSampler(std::chrono::milliseconds interval, ReadHandler onRead)
    : m_thread([owner = std::this_thread::get_id(), interval,
                onRead = std::move(onRead)](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any stopped;
          std::unique_lock lock(mutex);
          // Starting at -1 lets a first count of 0 through. The mark is kept when the child
          // changes: after 5000, a new child is reported only once it passes 5000.
          qint64 last = -1;
          for (;;) {
              // Wakes early only for the stop.
              stopped.wait_for(lock, stop, interval, [] { return false; });
              if (stop.stop_requested())
                  return;
              const std::optional<pid_t> child = ProcessRunner::shared().childOf(owner);
              if (!child)
                  continue;
              const std::optional<qint64> bytes = processReadBytes(*child);
              if (bytes && *bytes > last) {
                  last = *bytes;
                  onRead(*bytes);
              }
          }
      })
{}

} // namespace quillo
