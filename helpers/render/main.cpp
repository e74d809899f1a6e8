// quillo-render: tracker modules for the app.
//   info <module>                                          facts as JSON on standard output
//   render <module> <out.wav> <start> <length> <rate> [muted channels, "0,2"]
//   samples <module> <folder>                              one "%02d.wav" per sample
//   stream <module> <rate> <1|2>                           live blocks, commands on stdin
// Exit status 0 on success; otherwise the reason is the last line of standard error.
#include "HelperText.h"
#include "ModuleRender.h"
#include "StreamServer.h"

#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillo;

// 268,435,456 bytes. A module of exactly this size still passes, as only a larger one is refused.
constexpr long long kLargestModule = 256LL * 1024 * 1024;

// Reads the file to its end in 64 KiB chunks. The size is checked as the bytes come in, so a file
// over the limit is given up at most one chunk past it.
std::vector<std::byte> readModule(const char *path)
{
    std::FILE *file = helper::openRegularFile(path);
    if (!file)
        helper::fail("COULD NOT READ THE MODULE");
    std::vector<std::byte> bytes;
    std::byte chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (static_cast<long long>(bytes.size()) > kLargestModule) {
            std::fclose(file);
            helper::fail("THE MODULE IS TOO LARGE");
        }
        // A short read means the end or an error, told apart below. A file of 131072 bytes takes
        // three reads: 65536, 65536 and 0.
        if (got < sizeof chunk)
            break;
    }
    // Asked before fclose(), after which the stream may no longer be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        helper::fail("COULD NOT READ THE MODULE");
    return bytes;
}

int rateArgument(const char *text)
{
    const auto rate = helper::parseInteger(text, 8000, 192000);
    if (!rate)
        helper::fail("BAD SAMPLE RATE");
    return int(*rate);
}

// Being [[noreturn]], it can close run() without a return value there.
[[noreturn]] void usage()
{
    helper::fail("USAGE: quillo-render info|render|samples|stream <module> ...");
}

int run(int argc, char **argv)
{
    if (argc < 3)
        usage();
    const std::string_view mode = argv[1];
    if (mode == "info" && argc == 3) {
        const std::string json = render::moduleInfoJson(readModule(argv[2]));
        // fwrite() may only fill the buffer, so a failed write can first show at the flush. Either
        // failure gives status 1.
        return std::fwrite(json.data(), 1, json.size(), stdout) == json.size() &&
                       std::fflush(stdout) == 0
                   ? 0
                   : 1;
    }
    if (mode == "render" && (argc == 7 || argc == 8)) {
        render::RenderRequest request;
        const auto start = helper::parseNumber(argv[4]);
        const auto length = helper::parseNumber(argv[5]);
        // The start has no upper bound here, but the length does: 300 seconds at 48000 Hz are
        // 14,400,000 stereo frames, about 115 MB of 32-bit floats.
        if (!start || !length || *start < 0 || *length < 0 || *length > 300)
            helper::fail("BAD RENDER RANGE");
        request.start = *start;
        request.length = *length;
        request.rate = rateArgument(argv[6]);
        if (argc == 8) {
            const auto muted = helper::parseIndexList(argv[7], 1023);
            if (!muted)
                helper::fail("BAD CHANNEL LIST");
            request.mutedChannels = *muted;
        }
        // The module is read only after the other arguments have passed, so a bad one fails before
        // any file is opened.
        render::renderModule(readModule(argv[2]), argv[3], request);
        return 0;
    }
    if (mode == "samples" && argc == 4) {
        render::writeModuleSamples(readModule(argv[2]), argv[3]);
        return 0;
    }
    if (mode == "stream" && argc == 5) {
        const int rate = rateArgument(argv[3]);
        const auto channels = helper::parseInteger(argv[4], 1, 2);
        if (!channels)
            helper::fail("BAD CHANNEL COUNT");
        // The module's bytes are a temporary that ends with this statement, so the source must not
        // refer to them later.
        const auto source = render::openModuleStream(readModule(argv[2]), rate, int(*channels));
        return helper::serveStream(*source, rate, STDIN_FILENO, STDOUT_FILENO);
    }
    // Reached by an unknown mode and by a known one with the wrong number of arguments.
    usage();
}

} // namespace

int main(int argc, char **argv)
{
    return helper::runGuarded<render::RenderFailure>([&] { return run(argc, argv); },
                                                     "COULD NOT RENDER THE MODULE");
}
