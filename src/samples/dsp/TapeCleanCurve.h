#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace quillo {

// The clean tape's static saturation curve, alias-reduced through its antiderivative: a blend
// of the soft rational curve x / (1 + x⁴)^¼ and tanh, offset for even harmonics and normalised
// to zero and unit slope at zero. The curve and level tables are built once, on first use, from
// any thread; everything else is real-time safe.
namespace TapeCleanCurve {

// The tape's reference level, 10^(−18/20): the peak of a sine at the reference level.
inline constexpr double kReferenceLevel = 0.12589254117941673;
inline constexpr std::size_t kCurvePoints = 4097; // x = i / 64, up to 64
inline constexpr std::size_t kLevelAmplitudes = 401;
inline constexpr std::size_t kLevelBlends = 21;

// One curve point: G1, g1, ln cosh and tanh at x.
struct CurvePoint {
    double g1Integral = 0;
    double g1 = 0;
    double logCosh = 0;
    double tanh = 0;
};

const std::array<CurvePoint, kCurvePoints> &curveTable();
// RMS of the blended curve (no offset) for sines of amplitude 10^(i/100 − 2) and blend j/20,
// at 21 i + j.
const std::array<double, kLevelAmplitudes * kLevelBlends> &levelTable();
// Builds both tables now.
void ensureTables();

// The blended curve with its offset, as the element uses it.
struct Shape {
    double beta = 0.6;       // 0 = rational curve, 1 = tanh
    double offset = 0;       // a
    double offsetValue = 0;  // f_β(a)
    double inverseSlope = 1; // 1 / f′_β(a)

    static Shape make(double beta, double offset) noexcept;
    friend bool operator==(const Shape &, const Shape &) = default;
};

using CurveTable = std::array<CurvePoint, kCurvePoints>;

double curve(double x, double beta) noexcept;      // f_β
double curveSlope(double x, double beta) noexcept; // f′_β
double g1Integral(double z) noexcept;              // G1 at z ≥ 0, from the table
double logCosh(double z) noexcept;                 // ln cosh at z ≥ 0, from the table
// Y(v) = inverseSlope × (F_β(v + a) − f_β(a) × v).
double antiderivative(const Shape &shape, double v) noexcept;

// F_β over the table's intervals as cubics in powers of t, blended once for one β: the same
// Hermite interpolation of stored values and slopes, in the form the audio thread evaluates.
// Construction allocates; setBeta rebuilds in place (no allocation) when β changes.
class BlendedIntegral
{
public:
    BlendedIntegral();

    double beta() const noexcept { return m_beta; }
    void setBeta(double beta) noexcept;

    // F_β(z) at z ≥ 0.
    double at(double z) const noexcept
    {
        if (z < 64) {
            const double u = 64 * z;
            const auto i = static_cast<std::size_t>(u);
            const double t = u - static_cast<double>(i);
            const std::array<double, 4> &c = m_cubics[i];
            return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
        }
        return (1 - m_beta) *
                   (m_farIntegral + (z - 64) + (1 / (z * z * z) - 3.814697265625e-6) / 12) +
               m_beta * (z - 0.6931471805599453);
    }
    // Y(v) for `shape`, whose β is this one's.
    double antiderivative(const Shape &shape, double v) const noexcept
    {
        return shape.inverseSlope * (at(std::abs(v + shape.offset)) - shape.offsetValue * v);
    }

    // Y at two inputs at once, each lane with exactly the arithmetic of the one-input form.
    using Pair = double __attribute__((vector_size(16)));
    Pair antiderivative(const Shape &shape, Pair v) const noexcept
    {
        const Pair u = 64 * Pair(_mm_andnot_pd(_mm_set1_pd(-0.0), v + shape.offset));
        if (!(u[0] < 4096 && u[1] < 4096)) // beyond the table, or not a number
            return Pair{antiderivative(shape, v[0]), antiderivative(shape, v[1])};
        const __m128i index = _mm_cvttpd_epi32(u);
        const Pair t = u - Pair(_mm_cvtepi32_pd(index));
        const double *a = m_cubics[static_cast<std::size_t>(_mm_cvtsi128_si32(index))].data();
        const double *b =
            m_cubics[static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)))]
                .data();
        Pair a01;
        Pair a23;
        Pair b01;
        Pair b23;
        std::memcpy(&a01, a, sizeof a01);
        std::memcpy(&a23, a + 2, sizeof a23);
        std::memcpy(&b01, b, sizeof b01);
        std::memcpy(&b23, b + 2, sizeof b23);
        const Pair c0 = __builtin_shufflevector(a01, b01, 0, 2);
        const Pair c1 = __builtin_shufflevector(a01, b01, 1, 3);
        const Pair c2 = __builtin_shufflevector(a23, b23, 0, 2);
        const Pair c3 = __builtin_shufflevector(a23, b23, 1, 3);
        const Pair integral = c0 + t * (c1 + t * (c2 + t * c3));
        return shape.inverseSlope * (integral - shape.offsetValue * v);
    }

private:
    std::vector<std::array<double, 4>> m_cubics;
    double m_beta = -1;
    double m_farIntegral = 0; // G1(64)
};

// One oversampled step of the element on driven sample `v`; `previous` and `previousIntegral`
// are the element's memory (the last input and Y at it) and are updated.
double step(const Shape &shape, double v, double &previous, double &previousIntegral) noexcept;

// The same on a table already fetched (the audio thread's form).
inline double hermite(double t, double v0, double d0, double v1, double d1) noexcept
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * v0 + (t3 - 2 * t2 + t) / 64 * d0 + (3 * t2 - 2 * t3) * v1 +
           (t3 - t2) / 64 * d1;
}

inline double antiderivative(const CurveTable &table, const Shape &shape, double v) noexcept
{
    const double z = std::abs(v + shape.offset);
    double integral;
    double logCoshValue;
    if (z < 64) {
        const double u = 64 * z;
        const auto i = static_cast<std::size_t>(u);
        const double t = u - static_cast<double>(i);
        const CurvePoint &a = table[i];
        const CurvePoint &b = table[i + 1];
        integral = hermite(t, a.g1Integral, a.g1, b.g1Integral, b.g1);
        logCoshValue = hermite(t, a.logCosh, a.tanh, b.logCosh, b.tanh);
    } else {
        integral = table[kCurvePoints - 1].g1Integral + (z - 64) +
                   (1 / (z * z * z) - 3.814697265625e-6) / 12;
        logCoshValue = z - 0.6931471805599453;
    }
    const double blended = (1 - shape.beta) * integral + shape.beta * logCoshValue;
    return shape.inverseSlope * (blended - shape.offsetValue * v);
}

inline double step(const CurveTable &table, const Shape &shape, double v, double &previous,
                   double &previousIntegral) noexcept
{
    const double integral = antiderivative(table, shape, v);
    const double difference = v - previous;
    double y;
    if (std::abs(difference) >= 1e-6) {
        y = (integral - previousIntegral) / difference;
    } else {
        const double middle = shape.offset + (v + previous) / 2;
        y = shape.inverseSlope * (curve(middle, shape.beta) - shape.offsetValue);
    }
    previous = v;
    previousIntegral = integral;
    return y;
}

// The output gain that returns a 1 kHz sine at the reference level to its input level for
// drive `drive`, blend `beta` and emphasis gain at 1 kHz `emphasis`.
double compensation(double drive, double beta, double emphasis) noexcept;

} // namespace TapeCleanCurve

} // namespace quillo
