/*
 * Turns the evidence about a trimmed range into a bar count and tempo, or into a tempo the range
 * does not fit. The file name is first cut into hints by shared patterns; suggest then walks from
 * the strongest evidence to the weakest and returns at the first that decides, so the order of its
 * blocks is the ranking itself. Range holds the formula that tests a known tempo against the
 * length. The seam functions stand apart and feed no suggestion. Nothing but the compiled patterns
 * outlives a call.
 */
#include "samples/LoopDetector.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quillo::LoopDetector {
namespace {

constexpr double kMinTempo = 40;
constexpr double kMaxTempo = 300;
constexpr int kMaxBars = 64;
constexpr double kFitTolerance = 0.01;
constexpr float kStrongOnset = 0.3f;
constexpr float kSilence = 0.001f;

struct Patterns {
    QRegularExpression bpmSuffix;
    QRegularExpression bpmPrefix;
    QRegularExpression bars;
    QRegularExpression bareNumber;
};

const Patterns &patterns()
{
    // Built once even when several threads arrive together, and only read afterwards.
    static const Patterns shared = [] {
        const auto unicode = QRegularExpression::UseUnicodePropertiesOption;
        const auto caseless = unicode | QRegularExpression::CaseInsensitiveOption;
        // The order follows the members of Patterns. The look-arounds keep a match from biting
        // into a longer number or word: "1120bpm" gives no 120, and "4 bark" is not 4 bars.
        Patterns p{
            QRegularExpression(
                QStringLiteral(R"((?<![0-9.,])(\d{2,3}(?:[.,]\d{1,2})?)\s*[-_ ]?\s*bpm)"),
                caseless),
            QRegularExpression(
                QStringLiteral(R"(bpm\s*[-_ ]?\s*(\d{2,3}(?:[.,]\d{1,2})?)(?![0-9]))"), caseless),
            QRegularExpression(QStringLiteral(R"((?<![0-9])(\d{1,2})\s*[-_ ]?\s*bars?(?![a-z]))"),
                               caseless),
            QRegularExpression(
                QStringLiteral(R"((?<![A-Za-z0-9.])(\d{2,3}(?:\.\d{1,2})?)(?![A-Za-z0-9]))"),
                unicode),
        };
        for (const QRegularExpression *pattern :
             {&p.bpmSuffix, &p.bpmPrefix, &p.bars, &p.bareNumber})
            pattern->optimize();
        return p;
    }();
    return shared;
}

// The text without the last "." of its last component and what follows.
QString withoutExtension(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    if (dot <= slash + 1)
        return text;
    return text.left(dot);
}

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool believable(double tempo)
{
    return tempo >= kMinTempo && tempo <= kMaxTempo;
}

// The range in bar terms at one tempo.
struct Range {
    double length;
    double barBeats;
    int beats;
    int unit;

    // 8 s at 120 bpm in 4/4 give 8 * 120 / 60 / 4 = 4 bars. Rounding hides the miss, which fitsAt
    // then measures in seconds.
    double barsAt(double tempo) const { return std::round(length * tempo / 60 / barBeats); }

    std::optional<int> fitsAt(double tempo) const
    {
        const double bars = barsAt(tempo);
        // The negated comparison refuses NaN as well, before the cast to int.
        if (!(bars >= 1 && bars <= kMaxBars) || beats < 1 || unit < 1)
            return std::nullopt;
        if (!(std::abs(barBeats * bars * 60 / tempo - length) <= kFitTolerance))
            return std::nullopt;
        return static_cast<int>(bars);
    }

    // Fits at a known tempo, or lies off its grid.
    Result known(double tempo, Source source) const
    {
        if (const std::optional<int> bars = fitsAt(tempo))
            return {Suggestion{*bars, tempo, source}, std::nullopt};
        return {std::nullopt, OffGrid{tempo, source}};
    }
};

float largestStep(const std::vector<float> &window)
{
    float step = 0;
    for (std::size_t i = 1; i < window.size(); ++i)
        step = std::max(step, std::abs(window[i] - window[i - 1]));
    return step;
}

Result fits(int bars, double bpm, Source source)
{
    return {Suggestion{bars, bpm, source}, std::nullopt};
}

} // namespace

NameHint nameHint(const QString &fileName)
{
    const QString text = withoutExtension(fileName);
    const Patterns &p = patterns();
    NameHint hint;
    QRegularExpressionMatch match = p.bpmSuffix.match(text);
    if (!match.hasMatch())
        match = p.bpmPrefix.match(text);
    if (match.hasMatch())
        hint.bpm = number(match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')));
    if (const QRegularExpressionMatch bars = p.bars.match(text); bars.hasMatch()) {
        bool ok = false;
        const int value = bars.captured(1).toInt(&ok);
        if (ok)
            hint.bars = value;
    }
    QRegularExpressionMatchIterator it = p.bareNumber.globalMatch(text);
    while (it.hasNext()) {
        const std::optional<double> value = number(it.next().captured(1));
        // "Kit 808 break 120" keeps 120 alone, since 808 lies above the highest tempo.
        if (value && believable(*value))
            hint.bareNumbers.push_back(*value);
    }
    return hint;
}

bool seamClicks(const std::vector<std::vector<float>> &head,
                const std::vector<std::vector<float>> &tail)
{
    const std::size_t channels = std::min(head.size(), tail.size());
    for (std::size_t c = 0; c < channels; ++c) {
        // An empty window has no front or back sample to compare.
        if (head[c].empty() || tail[c].empty())
            continue;
        const float jump = std::abs(head[c].front() - tail[c].back());
        const float step = std::max(largestStep(head[c]), largestStep(tail[c]));
        // With a jump of 0.2, a steepest step of 0.02 is a click (0.16 < 0.2), while 0.03 is not
        // (0.24): busy material masks its own seam.
        if (jump > 0.00316f && 8 * step < jump)
            return true;
    }
    return false;
}

std::pair<double, double> silenceEdges(const std::vector<float> &peaks, double duration)
{
    if (peaks.empty() || !(duration > 0))
        return {0, 0};
    const auto loud = [](float peak) { return peak >= kSilence; };
    const auto n = static_cast<double>(peaks.size());
    const double bin = duration / n;
    const auto first = std::find_if(peaks.begin(), peaks.end(), loud);
    // Nothing is loud, so the whole duration counts as silence at both ends.
    if (first == peaks.end())
        return {bin * n, bin * n};
    const auto last = std::find_if(peaks.rbegin(), peaks.rend(), loud);
    // Both differences count quiet bins: 100 peaks over 2 s with the first loud one at index 5
    // give 0.1 s of lead.
    return {bin * static_cast<double>(first - peaks.begin()),
            bin * static_cast<double>(last - peaks.rbegin())};
}

std::vector<double> strongOnsetTimes(const std::vector<OnsetDetector::Onset> &onsets, double start,
                                     double length)
{
    std::vector<double> times;
    for (const OnsetDetector::Onset &onset : onsets) {
        const double t = onset.seconds - start;
        if (onset.strength >= kStrongOnset && t > 0.01 && t < length - 0.01)
            times.push_back(t);
    }
    return times;
}

bool fitsGrid(const std::vector<double> &times, double unit)
{
    if (times.size() < 4 || !(unit > 0))
        return false;
    // Rounded up: of 5 times, 3.5 becomes 4 that must fit.
    const auto need = static_cast<std::size_t>(std::ceil(0.7 * static_cast<double>(times.size())));
    for (int k = 0; k <= 25; ++k) {
        const double swing = k / 50.0;
        std::size_t count = 0;
        for (const double t : times) {
            // Position in grid units. With the shift, an onset passes from 20.5 ms before a line
            // to 9.5 ms after it.
            const double x = (t + 0.0055) / unit;
            const double f = std::floor(x);
            double distance = INFINITY;
            for (const double p : {f - 1, f, f + 1}) {
                // Swing delays the odd lines only. fmod gives -1 for a negative odd line, hence
                // the test against 0 and not 1.
                const double shift = std::fmod(p, 2) != 0 ? swing : 0;
                distance = std::min(distance, std::abs(x - (p + shift)));
            }
            if (unit * distance <= 0.015)
                ++count;
        }
        if (count >= need)
            return true;
    }
    return false;
}

Result suggest(const Evidence &evidence, int beats, int unit, double start, double end,
               double sampleRate)
{
    const Range range{end - start, static_cast<double>(beats) * 4 / unit, beats, unit};
    if (!(range.length > 0) || !(range.barBeats > 0))
        return {};

    if (evidence.acid) {
        if (evidence.acid->oneShot)
            return {};
        // A believable file tempo ends the search even when the range misses its grid; an
        // unbelievable one falls through to the name.
        if (believable(evidence.acid->tempo))
            return range.known(evidence.acid->tempo, Source::file);
    }
    if (evidence.name.bpm && believable(*evidence.name.bpm))
        return range.known(*evidence.name.bpm, Source::name);
    // Here the length sets the tempo: "4 bars" over 8 s in 4/4 is 4 * 4 * 60 / 8 = 120 bpm.
    if (const std::optional<int> bars = evidence.name.bars;
        bars && *bars >= 1 && *bars <= kMaxBars && beats >= 1 && unit >= 1) {
        const double tempo = range.barBeats * *bars * 60 / range.length;
        if (believable(tempo))
            return fits(*bars, tempo, Source::name);
    }

    if (!evidence.onsets || evidence.onsets->empty())
        return {};
    // A strong onset past the first tenth is required, so a single hit at the start never passes
    // for a loop.
    const bool audible =
        std::any_of(evidence.onsets->begin(), evidence.onsets->end(), [&](const auto &onset) {
            return onset.strength >= kStrongOnset && onset.seconds > start + 0.1 * range.length &&
                   onset.seconds < end;
        });
    if (!audible)
        return {};
    for (const double n : evidence.name.bareNumbers) {
        if (!(n > 0))
            continue;
        // A bare number may mean anything, so one that misses the grid is passed over and not
        // reported as OffGrid.
        if (const std::optional<int> bars = range.fitsAt(n))
            return fits(*bars, n, Source::name);
    }

    const std::vector<double> times = strongOnsetTimes(*evidence.onsets, start, range.length);
    if (!(sampleRate > 0) || beats < 1 || unit < 1)
        return {};
    for (const int bars : kCandidateBars) {
        const double tempo = range.barBeats * bars * 60 / range.length;
        // The window spans one octave and the candidates double, so at most one lands in it: 4 s
        // in 4/4 gives 60, then 120 for 2 bars.
        if (!(tempo >= 88 && tempo < 176))
            continue;
        const double rounded = std::round(tempo);
        // A length within 2 sample frames of a whole tempo is taken as cut to it, without asking
        // the onsets.
        if (rounded > 0 &&
            sampleRate * std::abs(range.barBeats * bars * 60 / rounded - range.length) <= 2)
            return fits(bars, rounded, Source::length);
        // The unit is a sixteenth: 4 s with 2 bars of 4/4 gives 4 / 32 = 0.125 s.
        if (fitsGrid(times, range.length / (range.barBeats * bars * 4)))
            return fits(bars, tempo, Source::length);
        // The next candidate would double the tempo out of the window, so the search ends.
        return {};
    }
    return {};
}

} // namespace quillo::LoopDetector
