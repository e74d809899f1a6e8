#pragma once

#include <array>

namespace quillo {

// The K-weighting pre-filter of loudness measurement (a high shelf, then a high-pass) for any
// sample rate, with the state of two channels. Filtering is real-time safe. One thread at a time.
class KWeighting
{
public:
    // One second-order section in transposed direct form II; a0 is 1.
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;

        double run(double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = z2 + b1 * x - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    explicit KWeighting(double sampleRate);

    // The K-weighted left and right samples; advances both channels.
    std::array<double, 2> filter(float left, float right) noexcept
    {
        return {m_highPass[0].run(m_shelf[0].run(left)), m_highPass[1].run(m_shelf[1].run(right))};
    }

    // Silence before the next sample; the coefficients stay.
    void reset() noexcept;

    const Biquad &shelf() const noexcept { return m_shelf[0]; }
    const Biquad &highPass() const noexcept { return m_highPass[0]; }

private:
    std::array<Biquad, 2> m_shelf;
    std::array<Biquad, 2> m_highPass;
};

} // namespace quillo
