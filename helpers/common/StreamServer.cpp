/*
 * Runs the command loop of a live stream in one thread: it collects input bytes into lines, turns
 * each into a StreamRequest, and drives a StreamSource whose audio leaves through BlockWriter.
 * Complete lines are handled before owed audio, and owed audio before background work, so a new
 * command can replace work still pending. The state shared by the steps of serveStream is the next
 * frame, the window, the epoch stamped on blocks, the frames owed and the unanswered mark. A
 * failed write ends the loop with status 1, while "quit" or the end of the input gives 0.
 */
#include "StreamServer.h"

#include "HelperText.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace quillo::helper {

static_assert(std::endian::native == std::endian::little, "blocks are written in memory order");

namespace {

// Bounds three things together: the frames of one "more", the sample buffer of serveStream and the
// frames it can owe. render is therefore never asked for more than the buffer holds.
constexpr long kMaxFrames = 16384;
// Seconds of the song between the blocks that tell a catch-up's progress.
constexpr double kTellEvery = 1;

// Returns at least one word, even for an empty line, so the caller may read words[0]. Two spaces
// in a row give an empty word, which counts towards the arity.
std::vector<std::string_view> streamWords(std::string_view line)
{
    std::vector<std::string_view> words;
    for (;;) {
        const std::size_t space = line.find(' ');
        words.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            return words;
        line.remove_prefix(space + 1);
    }
}

std::optional<std::uint32_t> parseEpoch(std::string_view text)
{
    const std::optional<long long> epoch =
        parseInteger(text, 0, std::numeric_limits<std::uint32_t>::max());
    if (!epoch)
        return std::nullopt;
    return std::uint32_t(*epoch);
}

class BlockWriter
{
public:
    explicit BlockWriter(int output) : m_output(output) {}

    bool write(std::uint32_t epoch, double position, long frames, int channels,
               const float *samples)
    {
        // The header takes 24 bytes and the samples follow directly: 4096 stereo frames make 24 +
        // 4096 × 2 × 4 = 32792 bytes. The buffer is a member so that its capacity is reused from
        // block to block.
        m_bytes.resize(24 + std::size_t(frames) * std::size_t(channels) * sizeof(float));
        char *at = m_bytes.data();
        std::memcpy(at, "M8PB", 4);
        const std::uint32_t frameCount = std::uint32_t(frames);
        const std::uint32_t channelCount = std::uint32_t(channels);
        std::memcpy(at + 4, &epoch, 4);
        std::memcpy(at + 8, &position, 8);
        std::memcpy(at + 16, &frameCount, 4);
        std::memcpy(at + 20, &channelCount, 4);
        // End and progress blocks pass a null `samples`, which memcpy must not be given even for
        // zero bytes.
        if (frames > 0)
            std::memcpy(at + 24, samples, m_bytes.size() - 24);
        return writeAll(m_bytes.data(), m_bytes.size());
    }

    // The heard block of mark `mark`.
    bool writeHeard(std::uint32_t epoch, std::uint32_t mark)
    {
        char bytes[24] = {};
        std::memcpy(bytes, "M8PH", 4);
        std::memcpy(bytes + 4, &epoch, 4);
        std::memcpy(bytes + 8, &mark, 4);
        return writeAll(bytes, sizeof bytes);
    }

private:
    // False once the output is gone.
    bool writeAll(const char *bytes, std::size_t size)
    {
        // write may take only part of a block, as a pipe does when it fills up, so the rest is
        // sent from where it stopped. A reader would otherwise lose track of where the next header
        // begins.
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = ::write(m_output, bytes + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += std::size_t(written);
        }
        return true;
    }

    int m_output;
    std::vector<char> m_bytes;
};

// Whether `input` has something to read (or has ended) right now.
bool inputWaiting(int input)
{
    // The zero timeout makes this a look without waiting. A poll error other than EINTR also
    // counts as waiting, which sends the caller on to read.
    pollfd entry{input, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready != 0;
    }
}

} // namespace

std::optional<StreamRequest> parseStreamRequest(std::string_view line)
{
    const std::vector<std::string_view> words = streamWords(line);
    const std::string_view keyword = words[0];
    StreamRequest request;
    // Counts the words after the keyword. Each command needs its exact number, so "quit now"
    // matches no branch and falls through to the final nullopt.
    const auto arity = [&](std::size_t count) { return words.size() == count + 1; };
    if (keyword == "quit" && arity(0)) {
        request.kind = StreamRequest::Kind::quit;
        return request;
    }
    if (keyword == "mark" && arity(1)) {
        const std::optional<std::uint32_t> mark = parseEpoch(words[1]);
        if (!mark)
            return std::nullopt;
        request.kind = StreamRequest::Kind::mark;
        request.mark = *mark;
        return request;
    }
    if (keyword == "more" && arity(1)) {
        const std::optional<long long> frames = parseInteger(words[1], 1, kMaxFrames);
        if (!frames)
            return std::nullopt;
        request.kind = StreamRequest::Kind::more;
        request.frames = *frames;
        return request;
    }
    if (keyword == "mute" && arity(1)) {
        std::optional<std::vector<int>> voices = parseIndexList(words[1], 1023);
        if (!voices)
            return std::nullopt;
        request.kind = StreamRequest::Kind::mute;
        request.voices = std::move(*voices);
        return request;
    }
    if (keyword == "range" && arity(3)) {
        const std::optional<double> start = parseNumber(words[1]);
        const std::optional<double> end = parseNumber(words[2]);
        if (!start || !end || (words[3] != "0" && words[3] != "1"))
            return std::nullopt;
        request.kind = StreamRequest::Kind::range;
        // Negative starts become 0, and an end before the start is moved up to it. "range 5 2 1"
        // thus gives the empty window 5 to 5, which play does not loop over.
        request.start = std::max(*start, 0.0);
        request.end = std::max(*end, request.start);
        request.loop = words[3] == "1";
        return request;
    }
    if ((keyword == "seek" || keyword == "song" || keyword == "model") && arity(2)) {
        const std::optional<std::uint32_t> epoch = parseEpoch(words[1]);
        if (!epoch)
            return std::nullopt;
        request.epoch = *epoch;
        if (keyword == "seek") {
            const std::optional<double> seconds = parseNumber(words[2]);
            if (!seconds)
                return std::nullopt;
            request.kind = StreamRequest::Kind::seek;
            request.seconds = std::max(*seconds, 0.0);
        } else if (keyword == "song") {
            // Only the form of the number is settled here; whether the song exists is for
            // selectSong to say.
            const std::optional<long long> number = parseInteger(words[2], 1, 65535);
            if (!number)
                return std::nullopt;
            request.kind = StreamRequest::Kind::song;
            request.number = int(*number);
        } else {
            if (words[2] != "tune" && words[2] != "6581" && words[2] != "8580")
                return std::nullopt;
            request.kind = StreamRequest::Kind::model;
            request.model = std::string(words[2]);
        }
        return request;
    }
    return std::nullopt;
}

int serveStream(StreamSource &source, int rate, int input, int output)
{
    const int channels = source.channels();
    BlockWriter writer(output);
    std::vector<float> samples(std::size_t(kMaxFrames) * std::size_t(channels));
    std::uint32_t epoch = 0;
    long long frame = 0; // of the next frame to play
    long long rangeStart = 0;
    long long rangeEnd = std::numeric_limits<long long>::max();
    bool loop = false;
    // Rounds to the nearest frame: 1.5 s at 44100 is frame 66150. Casting a double too large for
    // long long is undefined, so huge times are pinned to the maximum first, which as a range end
    // means no end.
    const auto toFrame = [rate](double seconds) {
        const double frames = std::round(seconds * rate);
        return frames >= 9e18 ? std::numeric_limits<long long>::max()
                              : static_cast<long long>(frames);
    };
    // The source may land beside the target, so `frame` follows the position it reports. Block
    // positions then match the audio actually rendered.
    const auto goTo = [&](long long target) {
        frame = toFrame(source.seek(double(target) / rate));
    };

    // Frames asked for while the source caught up: they are played once it has.
    long long owed = 0;
    // The last mark, until its heard block is written.
    std::optional<std::uint32_t> mark;
    // Answers one request with up to `wanted` frames, or with the end block; a loop back that
    // leaves the source catching up owes the rest.
    const auto play = [&](long long wanted) {
        // Set by a loop back and cleared once audio has been written. A window that yields no
        // audio is thus tried once and then answered with the end block, where it would otherwise
        // loop forever.
        bool wrapped = false;
        while (wanted > 0) {
            if (frame >= rangeEnd && loop && !wrapped && rangeStart < rangeEnd) {
                goTo(rangeStart);
                wrapped = true;
                if (source.catchingUp()) {
                    owed = wanted;
                    return true;
                }
                continue;
            }
            // Keeps a block from crossing the window's end: with 1000 frames left and 4096 wanted,
            // 1000 are rendered, and the next pass loops back or ends.
            const long long left = rangeEnd - frame;
            const long got =
                left <= 0 ? 0 : source.render(samples.data(), long(std::min(wanted, left)));
            // Reached when the song ends before the window does, or at the window's end when it is
            // not looped. Only the first case can still loop back here, since the check above has
            // already handled the other.
            if (got <= 0) {
                if (loop && !wrapped && rangeStart < rangeEnd) {
                    goTo(rangeStart);
                    wrapped = true;
                    if (source.catchingUp()) {
                        owed = wanted;
                        return true;
                    }
                    continue;
                }
                // Drops what is still wanted, but the server keeps running: a later seek, song or
                // range can bring audio again.
                return writer.write(epoch, -1.0, 0, channels, nullptr);
            }
            // Tested after render and before the block is written, because changeHeard speaks of
            // the audio just rendered. The heard block so lands directly ahead of that audio.
            if (mark && source.changeHeard()) {
                if (!writer.writeHeard(epoch, *mark))
                    return false;
                mark.reset();
            }
            if (!writer.write(epoch, double(frame) / rate, got, channels, samples.data()))
                return false;
            frame += got;
            wanted -= got;
            wrapped = false;
        }
        return true;
    };

    // How far the catch-up on its way was last told to have got.
    std::optional<double> told;
    // `told` is empty when a catch-up begins, so its first block goes out at once. After one at
    // 3.2 s, the next waits until the source has reached 4.2 s. Returns false only when the output
    // fails.
    const auto tellCatchUp = [&] {
        if (!source.catchingUp()) {
            told.reset();
            return true;
        }
        const double reached = source.reached();
        if (told && reached < *told + kTellEvery)
            return true;
        told = reached;
        return writer.write(epoch, reached, 0, channels, nullptr);
    };

    std::string pending;
    char chunk[4096];
    for (;;) {
        if (!tellCatchUp())
            return 1;
        // One complete line is taken per pass; everything below that waits, works or reads happens
        // only when `pending` holds none.
        const std::size_t lineEnd = pending.find('\n');
        if (lineEnd == std::string::npos) {
            if (owed > 0 && !source.catchingUp()) {
                // `owed` is cleared before play runs, because play may set it again when a loop
                // back starts another catch-up.
                if (!play(std::exchange(owed, 0)))
                    return 1;
                continue;
            }
            // Commands first: each may replace the work still pending.
            if (source.hasWork() && !inputWaiting(input)) {
                if (source.workReady()) {
                    source.work();
                    continue;
                }
                // Nothing can be done at once, so this sleeps without a timeout until a command or
                // one of the source's descriptors arrives. The next pass then finds out which it
                // was.
                std::vector<pollfd> waits{{input, POLLIN, 0}};
                for (const int fd : source.waitFds())
                    waits.push_back({fd, POLLIN, 0});
                if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                    return 1;
                continue;
            }
            const ssize_t got = ::read(input, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 0;
            pending.append(chunk, std::size_t(got));
            // A line longer than any command is no command.
            if (pending.size() > 65536 && pending.find('\n') == std::string::npos)
                pending.clear();
            continue;
        }
        const std::optional<StreamRequest> request =
            parseStreamRequest(std::string_view(pending).substr(0, lineEnd));
        pending.erase(0, lineEnd + 1);
        if (!request)
            continue;
        switch (request->kind) {
        case StreamRequest::Kind::quit:
            return 0;
        case StreamRequest::Kind::more:
            // Requests made during a catch-up are added up instead of answered: 12000 owed plus
            // 8000 asked for becomes 16384, not 20000.
            if (owed > 0 || source.catchingUp()) {
                owed = std::min<long long>(owed + request->frames, kMaxFrames);
                break;
            }
            if (!play(request->frames))
                return 1;
            break;
        case StreamRequest::Kind::mute:
            source.setMuted(request->voices);
            break;
        case StreamRequest::Kind::mark:
            // A newer mark replaces one still unanswered, so only the latest gets a heard block.
            mark = request->mark;
            break;
        case StreamRequest::Kind::range:
            // Only the window changes and the position stays. If it already lies past the new end,
            // the next play loops back or writes the end block.
            rangeStart = toFrame(request->start);
            rangeEnd = toFrame(request->end);
            loop = request->loop;
            break;
        case StreamRequest::Kind::seek:
            epoch = request->epoch;
            goTo(toFrame(request->seconds));
            break;
        case StreamRequest::Kind::song:
            // The new epoch holds even when the song does not exist; the old song then plays on
            // from its position under that epoch.
            epoch = request->epoch;
            // From the window's start, as a render of it starts.
            if (source.selectSong(request->number))
                goTo(rangeStart);
            break;
        case StreamRequest::Kind::model:
            epoch = request->epoch;
            source.selectModel(request->model);
            break;
        }
    }
}

} // namespace quillo::helper
