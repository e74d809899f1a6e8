/*
 * Turns rsync's progress lines and counts of bytes read into one fraction for a progress display.
 * A line is parsed into a sample, the sample is weighed against the expected amounts, and the
 * result may raise the shown value but not lower it while a transfer runs. Samples stop at 0.99;
 * only the end of the transfer shows 1. The first sample accepted after that end starts a new
 * transfer, and the value may then fall again.
 */
#include "backup/BackupProgressTracker.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace quillo {

namespace {

// amount, unit, percent, rate, time, then optionally (xfr#N, ir-chk=R/T) or (…, to-chk=R/T).
// The rate and the time (h:mm:ss, ??:??:?? while rsync cannot estimate) are required but
// not read.
const QRegularExpression &progressLineExpression()
{
    // For "1,234,567 45% 1.20MB/s 0:00:10 (xfr#5, ir-chk=10/200)" the groups 1 to 7 hold
    // 1,234,567, an empty unit, 45, 5, ir, 10 and 200. Without the bracketed part, groups 4 to 7
    // are empty.
    static const QRegularExpression expression(
        QStringLiteral(R"(^\s*([\d,]+(?:\.\d+)?)([KMGTP]?)\s+(\d{1,3})%\s+[\d.,]+[kKMGTP]?B\/s)"
                       R"(\s+(?:\d+:\d{2}:\d{2}|\?\?:\?\?:\?\?))"
                       R"((?:\s+\(xfr#(\d+),\s+(ir|to)-chk=(\d+)\/(\d+)\))?\s*$)"));
    return expression;
}

// Needs only an amount and a percentage, so a line cut off before its rate still matches here
// although parseProgressLine refuses it.
const QRegularExpression &progressOutputStartExpression()
{
    static const QRegularExpression expression(
        QStringLiteral(R"(^\s*[\d,]+(?:\.\d+)?[KMGTP]?\s+\d{1,3}%)"));
    return expression;
}

std::optional<qint64> capturedInteger(const QRegularExpressionMatch &match, int group)
{
    const QStringView text = match.capturedView(group);
    // A group that took no part in the match is empty, and digits too large for 64 bits fail
    // below; both count as absent.
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

double clamped(double value)
{
    // Written as a negation so that NaN also ends up as 0.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

// The share of rsync's file list already checked: 50 remaining of 200 gives 0.75. A missing
// counter or a total below 1 gives 0.
double checkFraction(const RsyncProgressSample &sample)
{
    if (!sample.checkRemaining || !sample.checkTotal || *sample.checkTotal < 1)
        return 0;
    const auto total = static_cast<double>(*sample.checkTotal);
    return clamped((total - static_cast<double>(*sample.checkRemaining)) / total);
}

constexpr double kShownCap = 0.99;

} // namespace

std::optional<RsyncProgressSample> BackupProgressTracker::parseProgressLine(QStringView line)
{
    const QRegularExpressionMatch match = progressLineExpression().match(line);
    if (!match.hasMatch())
        return std::nullopt;

    RsyncProgressSample sample;
    const std::optional<qint64> bytes = parseSize(match.capturedView(1), match.capturedView(2));
    if (!bytes)
        return std::nullopt;
    sample.transferredBytes = *bytes;

    const std::optional<qint64> percent = capturedInteger(match, 3);
    // The pattern admits three digits, so 101 to 999 are caught here and the whole line is
    // refused.
    if (!percent || *percent > 100)
        return std::nullopt;
    sample.percent = static_cast<int>(*percent);

    // Unlike bytes and percentage, these counters may be absent without the line being refused.
    sample.filesTransferred = capturedInteger(match, 4);
    sample.checkRemaining = capturedInteger(match, 6);
    sample.checkTotal = capturedInteger(match, 7);
    const QStringView kind = match.capturedView(5);
    if (kind == u"ir")
        sample.checkKind = RsyncProgressSample::CheckKind::incremental;
    else if (kind == u"to")
        sample.checkKind = RsyncProgressSample::CheckKind::complete;
    return sample;
}

std::optional<qint64> BackupProgressTracker::parseSize(QStringView amount, QStringView unit)
{
    std::string digits;
    digits.reserve(static_cast<std::size_t>(amount.size()));
    for (const QChar c : amount) {
        if (c == u',')
            continue;
        // Checked before the narrowing to char, which could otherwise turn a foreign character
        // into a digit.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        digits.push_back(static_cast<char>(c.unicode()));
    }
    // from_chars reads the C form whatever the process locale and skips no whitespace.
    double value = 0;
    const char *end = digits.data() + digits.size();
    const auto [next, error] = std::from_chars(digits.data(), end, value);
    // The whole text must be one number: an amount of nothing but commas, or one with trailing
    // characters, is refused.
    if (error != std::errc() || next != end || !std::isfinite(value) || value < 0)
        return std::nullopt;

    // Units are decimal: "1.5" with "M" gives 1,500,000. Any other unit counts as plain bytes.
    double factor = 1;
    if (unit == u"K")
        factor = 1e3;
    else if (unit == u"M")
        factor = 1e6;
    else if (unit == u"G")
        factor = 1e9;
    else if (unit == u"T")
        factor = 1e12;
    else if (unit == u"P")
        factor = 1e15;

    const double bytes = value * factor;
    // Tested as a double because casting a value outside the 64-bit range is undefined behaviour.
    if (bytes >= 9223372036854775808.0) // 2^63
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

bool BackupProgressTracker::looksLikeProgressOutput(QStringView line)
{
    return line.contains(u"ir-chk=") || line.contains(u"to-chk=") ||
           progressOutputStartExpression().match(line).hasMatch();
}

double BackupProgressTracker::fraction(const RsyncProgressSample &sample) const
{
    const bool completeAndDone =
        sample.checkKind == RsyncProgressSample::CheckKind::complete && sample.checkRemaining == 0;
    if (!m_expectedBytes) {
        // 0 bytes at 100% is what rsync prints while it only checks files: the counter
        // then tells more than the percentage.
        if (sample.transferredBytes == 0 && sample.percent == 100 && !completeAndDone)
            return checkFraction(sample);
        return clamped(sample.percent / 100.0);
    }
    // Nothing to move would mean dividing by zero, so the check counter stands in.
    if (*m_expectedBytes < 1)
        return checkFraction(sample);

    const double bytes = clamped(static_cast<double>(sample.transferredBytes) /
                                 static_cast<double>(*m_expectedBytes));
    if (!m_expectedFiles || *m_expectedFiles < 1)
        return bytes;
    // A line without a file number uses the highest one seen in this transfer, so the file half
    // does not drop out between such lines.
    const std::optional<qint64> files =
        sample.filesTransferred ? sample.filesTransferred : m_lastTransferred;
    if (!files)
        return bytes;
    const double filePart =
        clamped(static_cast<double>(*files) / static_cast<double>(*m_expectedFiles));
    // Bytes and files weigh the same: 50 of 100 bytes with 1 of 4 files gives (0.5 + 0.25) / 2 =
    // 0.375.
    return (bytes + filePart) * 0.5;
}

// Clears the previous transfer's counters when that transfer had finished, and returns whether it
// had, so the caller can let the shown value drop from 1. The expected amounts stay as they are.
bool BackupProgressTracker::beginSample()
{
    const bool wasFinished = m_isTransferFinished;
    if (wasFinished) {
        m_lastTransferred.reset();
        m_lastCompleteRemaining.reset();
        m_followsReads = false;
    }
    m_isTransferFinished = false;
    return wasFinished;
}

double BackupProgressTracker::addSample(const RsyncProgressSample &sample)
{
    // Must come before the counters are stored, or it would wipe what this sample brings.
    const bool wasFinished = beginSample();
    if (sample.filesTransferred)
        m_lastTransferred = std::max(*sample.filesTransferred, m_lastTransferred.value_or(0));
    // Only "to-chk" counts are kept, since with "ir-chk" rsync is still extending its file list
    // and the remainder can grow.
    if (sample.checkKind == RsyncProgressSample::CheckKind::complete && sample.checkRemaining)
        m_lastCompleteRemaining = sample.checkRemaining;

    const double capped = std::min(fraction(sample), kShownCap);
    // Once read counts drive the display, rsync's lines still update the counters but no longer
    // move the shown value.
    if (wasFinished || (!m_followsReads && capped > m_shown))
        m_shown = capped;
    return m_shown;
}

double BackupProgressTracker::addReadCount(qint64 bytes)
{
    // Returns before beginSample(), so a read count without a usable expectation does not reopen a
    // finished transfer.
    if (!m_expectedReads || *m_expectedReads < 1)
        return m_shown;
    const bool wasFinished = beginSample();
    m_followsReads = true;
    const double capped = std::min(
        clamped(static_cast<double>(bytes) / static_cast<double>(*m_expectedReads)), kShownCap);
    if (wasFinished || capped > m_shown)
        m_shown = capped;
    return m_shown;
}

std::optional<double> BackupProgressTracker::addLine(QStringView line)
{
    const std::optional<RsyncProgressSample> sample = parseProgressLine(line);
    // Other output leaves the state untouched.
    if (!sample)
        return std::nullopt;
    return addSample(*sample);
}

void BackupProgressTracker::setTransferFinished()
{
    m_isTransferFinished = true;
    m_shown = 1;
}

std::optional<qint64> BackupProgressTracker::filesToGo() const
{
    // With 10 files expected and number 4 the last seen, 6 remain; more transfers than expected
    // give 0. Without an expectation the answer is the last "to-chk" remainder, or nothing if none
    // came.
    if (m_expectedFiles && *m_expectedFiles > 0)
        return std::max<qint64>(0, *m_expectedFiles - m_lastTransferred.value_or(0));
    return m_lastCompleteRemaining;
}

} // namespace quillo
