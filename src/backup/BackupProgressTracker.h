#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace quillo {

// One overall progress line of an rsync run with "--info=progress2", for example
//   "  1,234,567  42%    1.23MB/s    0:00:05 (xfr#12, to-chk=34/100)"
struct RsyncProgressSample {
    // Which counter rsync printed: "ir-chk" while the file list is still being built,
    // "to-chk" once it is complete.
    enum class CheckKind { incremental, complete };

    qint64 transferredBytes = 0; // with the unit letter applied (powers of 1000)
    int percent = 0;             // 0 to 100
    std::optional<CheckKind> checkKind;
    std::optional<qint64> checkRemaining;
    std::optional<qint64> checkTotal;
    std::optional<qint64> filesTransferred;

    friend bool operator==(const RsyncProgressSample &, const RsyncProgressSample &) = default;
};

// Turns the progress lines of one card's backup, and the reads of rsync's sender while it
// prints none, into a completion fraction for its progress bar. Holds what must survive from
// line to line: the expected totals from the run's estimate, the highest file count seen, the
// last complete remaining count, whether the transfer phase has ended, and the fraction shown
// so far. One per card, owned by the backup
// workflow on the GUI thread; the static parsers are pure and safe from any thread.
class BackupProgressTracker
{
public:
    // The sample of a progress line, or nothing when the whole line is not one. The
    // numbers must be in the C form ("," grouping, "." decimals): rsync runs under
    // LC_ALL=C.UTF-8.
    static std::optional<RsyncProgressSample> parseProgressLine(QStringView line);

    // An rsync amount ("1,234.5") with its unit letter in bytes: K, M, G, T and P multiply
    // by powers of 1000, any other unit text by 1. Nothing for unreadable, negative,
    // non-finite amounts and for 2^63 bytes or more.
    static std::optional<qint64> parseSize(QStringView amount, QStringView unit);

    // True for a line that is not a sample but still belongs to rsync's progress output
    // (it holds "ir-chk=" or "to-chk=", or begins with an amount and a percentage): such a
    // line is dropped rather than logged.
    static bool looksLikeProgressOutput(QStringView line);

    // The completion of `sample` from 0 to 1 under the current totals: bytes against the
    // expected bytes, averaged with files against the expected files when both are known;
    // rsync's own percentage or its check counter when no byte total is known.
    double fraction(const RsyncProgressSample &sample) const;

    // Records one sample and returns the fraction to show: at most 0.99, and never below
    // the fraction shown before within one phase. The first sample after
    // setTransferFinished() begins a new phase (the verification pass) with fresh counts.
    double addSample(const RsyncProgressSample &sample);

    // Parses `line` and records it: the fraction to show, or nothing when the line is not
    // a progress line.
    std::optional<double> addLine(QStringView line);

    // Records how much rsync's sender has read in the transfer and returns the fraction to show:
    // the reads against the expected reads, capped and kept from running backwards as in
    // addSample(). Once a read count has come in a phase the reads alone move the fraction, and
    // progress lines only count files. Without expected reads nothing changes.
    double addReadCount(qint64 bytes);

    // The run's estimate of the bytes and files the transfer will move.
    std::optional<qint64> expectedBytes() const { return m_expectedBytes; }
    void setExpectedBytes(std::optional<qint64> bytes) { m_expectedBytes = bytes; }
    std::optional<qint64> expectedFiles() const { return m_expectedFiles; }
    void setExpectedFiles(std::optional<qint64> files) { m_expectedFiles = files; }
    // The bytes rsync's sender is expected to read in the transfer.
    std::optional<qint64> expectedReads() const { return m_expectedReads; }
    void setExpectedReads(std::optional<qint64> bytes) { m_expectedReads = bytes; }

    // The run reported the end of the transfer phase: the bar shows 1.
    void setTransferFinished();
    bool isTransferFinished() const { return m_isTransferFinished; }

    // The highest transfer count of the current phase.
    std::optional<qint64> lastTransferred() const { return m_lastTransferred; }
    // The remaining count of the last "to-chk" sample of the current phase.
    std::optional<qint64> lastCompleteRemaining() const { return m_lastCompleteRemaining; }

    // Files still to go: expected files less those transferred (not below 0) when a file
    // estimate above 0 is known, else the last complete remaining count.
    std::optional<qint64> filesToGo() const;

    // The fraction shown so far (0 for a fresh tracker).
    double shownFraction() const { return m_shown; }

private:
    // Starts a new phase when the last one has finished; true when it did.
    bool beginSample();

    std::optional<qint64> m_expectedBytes;
    std::optional<qint64> m_expectedFiles;
    std::optional<qint64> m_expectedReads;
    bool m_followsReads = false; // a read count came in this phase
    std::optional<qint64> m_lastTransferred;
    std::optional<qint64> m_lastCompleteRemaining;
    bool m_isTransferFinished = false;
    double m_shown = 0;
};

} // namespace quillo
