// quillo-sid: C64 PSID / RSID tunes for the app.
//   render <tune> <out.wav> <start> <length> <rate> <muted voices|-> --song <n> --model <m>
//   stream <tune> <rate> 1 --song <n> --model <m>          live blocks, commands on stdin
// Voices count from 0 (chip × 3 + voice); the model is "tune", "6581" or "8580". Renders are
// 16-bit mono WAV files. Exit status 0 on success; otherwise the reason is the last line of
// standard error.
#include "HelperText.h"
#include "SidPlayer.h"
#include "StreamServer.h"
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillo;

// Far beyond any render the app asks for; keeps the frame count in range.
constexpr double kLatestStart = 1e6;

std::vector<std::uint8_t> readTune(const char *path)
{
    std::FILE *file = helper::openRegularFile(path);
    if (!file)
        helper::fail("COULD NOT READ THE TUNE");
    std::vector<std::uint8_t> bytes(std::size_t(sid::kLargestTune) + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        helper::fail("COULD NOT READ THE TUNE");
    if (got > std::size_t(sid::kLargestTune))
        helper::fail("NOT A SID TUNE QUILLO CAN READ");
    bytes.resize(got);
    return bytes;
}

int rateArgument(const char *text)
{
    const auto rate = helper::parseInteger(text, 8000, 192000);
    if (!rate)
        helper::fail("BAD SAMPLE RATE");
    return int(*rate);
}

// "--song <n> --model <m>" at argv[at].
void songAndModel(char **argv, int at, int &song, sid::SidModel &model)
{
    if (std::string_view(argv[at]) != "--song" || std::string_view(argv[at + 2]) != "--model")
        helper::fail("USAGE: quillo-sid render|stream <tune> ...");
    const auto number = helper::parseInteger(argv[at + 1], 1, 65535);
    if (!number)
        helper::fail("BAD SONG NUMBER");
    song = int(*number);
    if (!sid::parseSidModel(argv[at + 3], model))
        helper::fail("BAD SID MODEL");
}

void endOnSignal(int signal)
{
    sid::endEveryChild();
    _exit(128 + signal);
}

int run(int argc, char **argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "render" && argc == 12) {
        sid::SidRenderRequest request;
        const auto start = helper::parseNumber(argv[4]);
        const auto length = helper::parseNumber(argv[5]);
        if (!start || !length || *start < 0 || *start > kLatestStart || *length <= 0 ||
            *length > 300)
            helper::fail("BAD RENDER RANGE");
        request.start = *start;
        request.length = *length;
        request.rate = rateArgument(argv[6]);
        const auto muted = helper::parseIndexList(argv[7], 8);
        if (!muted)
            helper::fail("BAD VOICE LIST");
        request.muted = *muted;
        songAndModel(argv, 8, request.song, request.model);
        sid::renderSid(readTune(argv[2]), argv[3], request);
        return 0;
    }
    if (mode == "stream" && argc == 9) {
        const int rate = rateArgument(argv[3]);
        if (std::string_view(argv[4]) != "1")
            helper::fail("BAD CHANNEL COUNT");
        int song = 1;
        sid::SidModel model = sid::SidModel::tune;
        songAndModel(argv, 5, song, model);
        // Every process of the stream is reaped here, also when this one is told to end.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        struct sigaction ending = {};
        ending.sa_handler = endOnSignal;
        ::sigfillset(&ending.sa_mask);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &ending, nullptr);
        auto source = sid::openSidStream(readTune(argv[2]), rate, song, model);
        const int status = helper::serveStream(*source, rate, STDIN_FILENO, STDOUT_FILENO);
        source.reset();
        sid::endEveryChild();
        return status;
    }
    helper::fail("USAGE: quillo-sid render|stream <tune> ...");
}

} // namespace

int main(int argc, char **argv)
{
    return helper::runGuarded<sid::SidFailure>([&] { return run(argc, argv); },
                                               "THE TUNE DID NOT PLAY");
}
