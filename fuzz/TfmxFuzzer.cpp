// Hostile TFMX song files through quillo-tfmx's replayer, with a small fixed sample file: the
// reader throws only its failure with one of its texts, and two seconds of any song it accepts
// play as that many frames of bounded audio. The sanitizers watch every read.

#include "TfmxPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace quillo::tfmx;

namespace {

constexpr int kRate = 8000;
constexpr long kFrames = 2 * kRate;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const auto samples = [] {
        auto square = std::make_shared<std::vector<std::int8_t>>(64, std::int8_t(100));
        std::fill(square->begin() + 32, square->end(), std::int8_t(-100));
        return std::shared_ptr<const std::vector<std::int8_t>>(square);
    }();
    std::shared_ptr<const TfmxModule> module;
    try {
        module = parseModule(std::vector<std::uint8_t>(data, data + size));
    } catch (const TfmxFailure &failure) {
        const char *text = failure.what();
        check(std::strcmp(text, kNotATune) == 0 || std::strcmp(text, kSevenVoices) == 0 ||
                  std::strcmp(text, kOtherFormat) == 0,
              "failure text");
        return 0;
    } catch (...) {
        check(false, "threw something other than its failure");
    }
    check(!module->songs.empty() && module->songs.size() <= 32, "songs");
    TfmxPlayer player(module, samples, kRate, 1);
    std::vector<float> frames(2 * kFrames, 9.0f);
    check(player.render(frames.data(), kFrames, false) == kFrames, "frames");
    for (const float sample : frames)
        check(std::isfinite(sample) && std::abs(sample) <= 1.0f, "sample range");
    return 0;
}
