// The benchmarks' test signal: white noise through a 20 Hz high-pass and a 16 kHz low-pass,
// about -12 dBFS RMS, interleaved stereo; the same on every run.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace quillo::bench {

inline std::vector<float> bandLimitedNoise(double rate, double seconds)
{
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> audio(2 * frames);
    std::uint64_t seed = 0x1234567887654321;
    const double lowPole = 1 - std::exp(-2 * std::numbers::pi * 16000 / rate);
    const double highPole = 1 - std::exp(-2 * std::numbers::pi * 20 / rate);
    for (std::size_t c = 0; c < 2; ++c) {
        double low = 0;
        double dc = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const double white = static_cast<double>(seed >> 11) * 0x1p-53 * 2 - 1;
            low += lowPole * (white - low);
            dc += highPole * (low - dc);
            audio[2 * n + c] = static_cast<float>(0.43 * (low - dc));
        }
    }
    return audio;
}

} // namespace quillo::bench
