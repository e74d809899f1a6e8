/*
 * Computes both filters' coefficients from the sample rate, so the weighting curve keeps its place
 * at any rate, and gives each channel its own copy with separate state.
 */
#include "samples/dsp/KWeighting.h"

#include <cmath>
#include <numbers>

namespace quillo {

KWeighting::KWeighting(double sampleRate)
{
    Biquad shelf;
    {
        // The tangent prewarps the corner frequency, so it stays exact after the bilinear
        // transform.
        const double k = std::tan(std::numbers::pi * 1681.974450955533 / sampleRate);
        const double vh = std::pow(10.0, 3.999843853973347 / 20);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double q = 0.7071752369554196;
        // Dividing by a0 lets Biquad::run assume that it is 1.
        const double a0 = 1 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2 * (k * k - 1) / a0;
        shelf.a2 = (1 - k / q + k * k) / a0;
    }
    Biquad highPass;
    {
        const double k = std::tan(std::numbers::pi * 38.13547087602444 / sampleRate);
        const double q = 0.5003270373238773;
        const double a0 = 1 + k / q + k * k;
        // These zeros sit at 0 Hz, so a constant input settles to silence.
        highPass.b0 = 1;
        highPass.b1 = -2;
        highPass.b2 = 1;
        highPass.a1 = 2 * (k * k - 1) / a0;
        highPass.a2 = (1 - k / q + k * k) / a0;
    }
    m_shelf = {shelf, shelf};
    m_highPass = {highPass, highPass};
}

void KWeighting::reset() noexcept
{
    for (auto *stage : {&m_shelf, &m_highPass}) {
        for (Biquad &section : *stage)
            section.z1 = section.z2 = 0;
    }
}

} // namespace quillo
