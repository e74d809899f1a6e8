// A stand-in chip helper for the tests, speaking the stream protocol on stdin/stdout. The first
// argument picks the behaviour:
//   stream ...            (as started by the chip-tune service) dump arguments and environment
//   play [key=value...]   a well-behaved player: channels=1|2, length=<frames>, block=<frames>,
//                         stale (each answer starts with a block of the previous epoch),
//                         lateend (the first request is answered, after the next command, with
//                         an end block), saysquit (writes "quit" to stderr when told to quit),
//                         catchup (the first request is answered with two progress blocks, at
//                         the position and a second on, and its audio waits for a "mute")
//   exit [line...]        after the first command, write the lines to stderr and exit
//   gone                  exit at once
//   garbage               answer the first request with bytes that are no block
//   nan                   answer the first request with a good block, then one with a NaN
//   hang                  never answer, ignore "quit" and the end of stdin
//   stderrbig             write 10,000 bytes to stderr, then exit
//   badutf8               write a line with invalid UTF-8 to stderr, then exit
// Sample values tell epochs apart: left = 0.1 × (epoch + 1), right = -left.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

void writeAll(int fd, const void *data, size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, at, size);
        if (done <= 0)
            std::exit(3);
        at += done;
        size -= size_t(done);
    }
}

void say(const std::string &text)
{
    writeAll(2, text.data(), text.size());
}

bool readLine(std::string &line)
{
    line.clear();
    char c;
    for (;;) {
        const ssize_t got = ::read(0, &c, 1);
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

template <class T> void put(std::vector<char> &out, T value)
{
    const char *bytes = reinterpret_cast<const char *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void writeBlock(uint32_t epoch, double position, uint32_t frames, uint32_t channels,
                const std::vector<float> &samples)
{
    std::vector<char> out = {'M', '8', 'P', 'B'};
    put(out, epoch);
    put(out, position);
    put(out, frames);
    put(out, channels);
    for (float sample : samples)
        put(out, sample);
    writeAll(1, out.data(), out.size());
}

void writeAudio(uint32_t epoch, long long firstFrame, uint32_t frames, uint32_t channels)
{
    std::vector<float> samples;
    const float value = 0.1f * float(epoch + 1);
    for (uint32_t i = 0; i < frames; ++i) {
        samples.push_back(value);
        if (channels == 2)
            samples.push_back(-value);
    }
    writeBlock(epoch, double(firstFrame) / 44100.0, frames, channels, samples);
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= line.size()) {
        const size_t space = line.find(' ', at);
        out.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    return out;
}

int play(int argc, char **argv)
{
    uint32_t channels = 2;
    long long length = 441000;
    long long blockLimit = 0;
    bool stale = false;
    bool lateEnd = false;
    bool saysQuit = false;
    bool catchUp = false;
    long long owed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("channels=", 0) == 0)
            channels = uint32_t(std::atoi(option.c_str() + 9));
        else if (option.rfind("length=", 0) == 0)
            length = std::atoll(option.c_str() + 7);
        else if (option.rfind("block=", 0) == 0)
            blockLimit = std::atoll(option.c_str() + 6);
        else if (option == "stale")
            stale = true;
        else if (option == "lateend")
            lateEnd = true;
        else if (option == "saysquit")
            saysQuit = true;
        else if (option == "catchup")
            catchUp = true;
    }
    uint32_t epoch = 0;
    uint32_t previousEpoch = 0;
    long long frame = 0;
    long long rangeStart = 0;
    long long rangeEnd = length;
    bool loop = false;
    std::string line;
    bool deferredEnd = false;
    while (readLine(line)) {
        const std::vector<std::string> w = words(line);
        const std::string &keyword = w[0];
        if (keyword == "quit") {
            if (saysQuit)
                say("quit\n");
            return 0;
        }
        if (keyword == "seek" || keyword == "song" || keyword == "model") {
            previousEpoch = epoch;
            epoch = uint32_t(std::stoul(w[1]));
            frame = keyword == "seek" ? std::llround(std::stod(w[2]) * 44100) : 0;
        } else if (keyword == "range") {
            rangeStart = std::llround(std::stod(w[1]) * 44100);
            rangeEnd = std::min(length, std::llround(std::stod(w[2]) * 44100));
            loop = w[3] == "1";
            if (deferredEnd) {
                writeBlock(epoch, -1.0, 0, channels, {});
                deferredEnd = false;
            }
        } else if (keyword == "more" || (keyword == "mute" && owed > 0)) {
            if (keyword == "more" && catchUp) {
                catchUp = false;
                writeBlock(epoch, double(frame) / 44100.0, 0, channels, {});
                writeBlock(epoch, double(frame) / 44100.0 + 1, 0, channels, {});
                owed = std::atoll(w[1].c_str());
                continue;
            }
            if (keyword == "more" && owed > 0)
                continue;
            if (lateEnd) {
                lateEnd = false;
                deferredEnd = true;
                say("waiting for a range\n");
                continue;
            }
            long long wanted = keyword == "mute" ? owed : std::atoll(w[1].c_str());
            owed = 0;
            if (stale && epoch != previousEpoch)
                writeAudio(previousEpoch, frame, 16, channels);
            if (frame >= rangeEnd && loop)
                frame = rangeStart;
            if (frame >= rangeEnd) {
                writeBlock(epoch, -1.0, 0, channels, {});
                continue;
            }
            wanted = std::min(wanted, rangeEnd - frame);
            while (wanted > 0) {
                const long long count = blockLimit > 0 ? std::min(blockLimit, wanted) : wanted;
                writeAudio(epoch, frame, uint32_t(count), channels);
                frame += count;
                wanted -= count;
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    std::string line;
    if (mode == "stream" || mode == "dump") {
        std::string text = "ENV=";
        int count = 0;
        for (char **variable = environ; *variable; ++variable)
            ++count;
        text += std::to_string(count) + " ARGS=";
        for (int i = 1; i < argc; ++i)
            text += std::string(i > 1 ? "|" : "") + argv[i];
        say(text + "\n");
        return 0;
    }
    if (mode == "play")
        return play(argc, argv);
    if (mode == "exit") {
        readLine(line);
        for (int i = 2; i < argc; ++i)
            say(std::string(argv[i]) + "\n");
        return 1;
    }
    if (mode == "gone")
        return 0;
    if (mode == "garbage") {
        readLine(line);
        const char junk[] = "THIS IS NOT A BLOCK OF AUDIO AT ALL";
        writeAll(1, junk, sizeof junk);
    } else if (mode == "nan") {
        readLine(line);
        writeAudio(0, 0, 4, 2);
        std::vector<float> samples(32, 0.25f);
        samples[16] = std::nanf("");
        writeBlock(0, 0.1, 16, 2, samples);
    } else if (mode == "hang") {
        while (readLine(line)) {
        }
        for (;;)
            ::pause();
    } else if (mode == "stderrbig") {
        std::string text;
        for (int i = 0; i < 10000; ++i)
            text += char('a' + i % 26);
        say(text);
        return 0;
    } else if (mode == "badutf8") {
        say("first\nbad \xff\xfe byte\n");
        return 0;
    }
    // Keep the pipes open until told to quit.
    while (readLine(line) && line != "quit") {
    }
    return 0;
}
