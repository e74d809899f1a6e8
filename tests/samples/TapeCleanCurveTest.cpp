/*
 * Checks the clean-mode saturation curve against independently computed numbers: the tables
 * against quadrature and library functions, the antiderivative against the curve by numerical
 * differentiation, and the blended integral against the table form. The stepping test then builds
 * on that antiderivative, carrying the previous input and its integral from call to call. A Shape
 * combines the blend β and the offset with two constants that bring the offset curve back to zero,
 * with unit slope, at zero input.
 */
#include "samples/dsp/TapeCleanCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo {
namespace {

using TapeCleanCurve::Shape;

// ∫₀ᶻ t / (1 + t⁴)^¼ dt by Simpson's rule on a fine grid.
double referenceG1(double z)
{
    // Simpson's rule needs an even number of intervals, because its weights run 1, 4, 2, …, 4, 1.
    // At z = 0 the step h is 0 and so is the result, so zero needs no branch.
    const int n = 200000;
    const double h = z / n;
    const auto g = [](double t) { return t / std::pow(1 + t * t * t * t, 0.25); };
    double sum = g(0) + g(z);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 == 1 ? 4 : 2) * g(i * h);
    return sum * h / 3;
}

TEST(TapeCleanCurveTest, TablesFollowTheirConstructions)
{
    for (const double z : {0.0, 0.3, 1.0, 2.71, 17.5, 63.9}) {
        SCOPED_TRACE(z);
        EXPECT_NEAR(TapeCleanCurve::g1Integral(z), referenceG1(z), 1e-9 * (1 + z));
        EXPECT_NEAR(TapeCleanCurve::logCosh(z), std::log(std::cosh(z)), 1e-10 * (1 + z));
    }
    // Beyond the table the closed forms continue the curve.
    for (const double z : {64.0, 100.0, 1e4}) {
        SCOPED_TRACE(z);
        EXPECT_NEAR(TapeCleanCurve::g1Integral(z), referenceG1(z), 1e-7 * z);
        // cosh overflows a double near 710, so log(cosh z) would be infinite at 1e4. z − ln 2 is
        // its limit, and already at 64 the dropped term is only about e^-128.
        EXPECT_NEAR(TapeCleanCurve::logCosh(z), z - std::log(2.0), 1e-12 * z);
    }
    EXPECT_NEAR(TapeCleanCurve::g1Integral(64 - 1e-9), TapeCleanCurve::g1Integral(64), 1e-8);
    const auto &levels = TapeCleanCurve::levelTable();
    // Index 200 is amplitude 1; blend 1 is tanh.
    double sum = 0;
    for (int n = 0; n < 64; ++n) {
        const double y = std::tanh(std::sin((n + 0.5) * 2 * std::numbers::pi / 64));
        sum += y * y;
    }
    // Each amplitude row holds 21 blends, so row 200 with blend index 20 is entry 4220. The
    // expected RMS comes from 64 midpoint samples of one sine cycle.
    EXPECT_NEAR(levels[21 * 200 + 20], std::sqrt(sum / 64), 1e-14);
    EXPECT_NEAR(levels[0], 0.01 / std::sqrt(2.0), 1e-8); // linear at small amplitudes
}

TEST(TapeCleanCurveTest, ShapeAtTheStandardOffset)
{
    const Shape shape = Shape::make(0.6, 0.003);
    EXPECT_NEAR(shape.offsetValue, 0.0029999946, 1e-10);
    EXPECT_NEAR(shape.inverseSlope, 1.0000054, 1e-7);
    const Shape plain = Shape::make(0.6, 0);
    EXPECT_EQ(plain.offsetValue, 0);
    EXPECT_EQ(plain.inverseSlope, 1);
}

TEST(TapeCleanCurveTest, AntiderivativeDifferencesGiveTheOffsetCurve)
{
    for (const double beta : {0.0, 0.6, 1.0}) {
        const Shape shape = Shape::make(beta, 0.003);
        // −80 and 70 lie past the table end at 64, so the closed forms are differentiated as well
        // as the tabulated part.
        for (const double v : {-80.0, -3.0, -0.4, 0.01, 0.7, 2.5, 70.0}) {
            SCOPED_TRACE(testing::Message() << beta << " " << v);
            const double h = 1e-3;
            const double difference = (TapeCleanCurve::antiderivative(shape, v + h) -
                                       TapeCleanCurve::antiderivative(shape, v - h)) /
                                      (2 * h);
            const double expected =
                (TapeCleanCurve::curve(v + 0.003, beta) - shape.offsetValue) * shape.inverseSlope;
            EXPECT_NEAR(difference, expected, 2e-6);
        }
    }
}

// The saturator's blended form must give the table's Y up to rounding, across the table, on
// its knots, at its end and beyond, after β changes back and forth.
TEST(TapeCleanCurveTest, BlendedIntegralMatchesTheTableInterpolation)
{
    // One object takes each β in turn, so anything left over from an earlier blend would show.
    TapeCleanCurve::BlendedIntegral blended;
    for (const double beta : {0.6, 0.0, 1.0, 0.35, 0.6}) {
        blended.setBeta(beta);
        EXPECT_EQ(blended.beta(), beta);
        const Shape shape = Shape::make(beta, 0.003);
        for (const double v :
             {0.0, -0.003, 1e-7, 0.015625, -0.4, 0.7, 2.5, -7.3, 63.99, 64.0, -64.5, 90.0}) {
            const double expected = TapeCleanCurve::antiderivative(shape, v);
            EXPECT_NEAR(blended.antiderivative(shape, v), expected,
                        1e-13 * std::max(1.0, std::abs(expected)))
                << beta << " " << v;
        }
    }
}

TEST(TapeCleanCurveTest, StepUsesTheMidpointForNearEqualInputsAndIsSilentAtZero)
{
    const Shape shape = Shape::make(0.6, 0.003);
    // step reads previous and integral and then overwrites both, so integral must be the
    // antiderivative at previous before the first call.
    double previous = 0;
    double integral = TapeCleanCurve::antiderivative(shape, 0);
    EXPECT_EQ(TapeCleanCurve::step(shape, 0, previous, integral), 0);
    EXPECT_EQ(TapeCleanCurve::step(shape, 0, previous, integral), 0);

    previous = 0.5;
    integral = TapeCleanCurve::antiderivative(shape, 0.5);
    // Over a gap of 4e-7 a divided difference would divide the rounding error of two nearly equal
    // integrals by that gap. The curve at the midpoint, 0.5000002 plus the offset 0.003, takes its
    // place.
    const double v = 0.5 + 4e-7;
    const double y = TapeCleanCurve::step(shape, v, previous, integral);
    const double middle = 0.003 + (v + 0.5) / 2;
    EXPECT_EQ(y, shape.inverseSlope * (TapeCleanCurve::curve(middle, 0.6) - shape.offsetValue));
    EXPECT_EQ(previous, v);
    EXPECT_EQ(integral, TapeCleanCurve::antiderivative(shape, v));

    // A larger step is the divided difference: the curve's mean over the step.
    const double next = TapeCleanCurve::step(shape, 1.5, previous, integral);
    EXPECT_GT(next,
              (TapeCleanCurve::curve(v + 0.003, 0.6) - shape.offsetValue) * shape.inverseSlope);
    EXPECT_LT(next, (TapeCleanCurve::curve(1.503, 0.6) - shape.offsetValue) * shape.inverseSlope);
}

TEST(TapeCleanCurveTest, CompensationIsTheInverseDriveForSmallSignals)
{
    // e × d × reference ≤ 0.01: the curve is linear there.
    EXPECT_EQ(TapeCleanCurve::compensation(0.05, 0.6, 1.0), 1 / 0.05);
    EXPECT_EQ(TapeCleanCurve::compensation(0.0794, 0.6, 1.0), 1 / 0.0794);
    // Louder drives need more than the inverse drive: the curve compresses.
    double previous = 0;
    for (const double drive : {1.0, 2.0, 4.0, 8.0, 32.0}) {
        const double gain = TapeCleanCurve::compensation(drive, 0.6, 1.0);
        // gain × drive would stay at 1 for a linear curve, so its excess over 1 measures the level
        // lost to compression.
        EXPECT_GT(gain * drive, 1.0) << drive;
        EXPECT_GT(gain * drive, previous) << drive;
        previous = gain * drive;
    }
}

} // namespace
} // namespace quillo
