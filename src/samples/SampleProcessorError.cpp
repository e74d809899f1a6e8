/*
 * Builds each render failure in one place: a factory picks the kind, words the text for the user
 * and stores the raw values beside it. The constructor is private, so a kind comes with the fields
 * that its accessors read, while the fields of other kinds keep their zero or empty defaults.
 */
#include "samples/SampleProcessorError.h"

#include <QFileInfo>

#include <utility>

namespace quillo::SampleProcessor {

Error::Error(Kind kind, QString text) : UserFacingError(std::move(text)), m_kind(kind)
{}

Error Error::rangeInvalid(double low, double high, double total)
{
    // The escaped bytes are an en dash in UTF-8, the encoding asprintf expects of its format. The
    // text rounds to two decimals; m_numbers keeps the exact seconds.
    Error error(Kind::rangeInvalid,
                QString::asprintf("Trim range invalid: %.2f\xE2\x80\x93%.2fs (file is %.2fs)", low,
                                  high, total));
    error.m_numbers[0] = low;
    error.m_numbers[1] = high;
    error.m_numbers[2] = total;
    return error;
}

Error Error::unreadable(const QString &path)
{
    // The text shows the file name alone, while m_path keeps the path as given.
    Error error(Kind::unreadable, QStringLiteral("Cannot read ") + QFileInfo(path).fileName());
    error.m_path = path;
    return error;
}

Error Error::unwritable(const QString &path)
{
    Error error(Kind::unwritable, QStringLiteral("Cannot write ") + QFileInfo(path).fileName());
    error.m_path = path;
    return error;
}

Error Error::incompleteRead(quint32 expected, quint32 actual)
{
    Error error(Kind::incompleteRead,
                QStringLiteral("Audio read ended early (expected %1 frames, read %2)")
                    .arg(expected)
                    .arg(actual));
    error.m_counts[0] = expected;
    error.m_counts[1] = actual;
    return error;
}

Error Error::effectsMissing(const QStringList &names)
{
    Error error(Kind::effectsMissing,
                QStringLiteral("PLUGIN NOT FOUND: ") + names.join(QStringLiteral(", ")));
    error.m_names = names;
    return error;
}

Error Error::unsupportedChannels(int channelCount)
{
    // The text is fixed, so the actual count is only available through channelCount().
    Error error(Kind::unsupportedChannels, QStringLiteral("UNSUPPORTED: >2 CHANNELS"));
    error.m_channelCount = channelCount;
    return error;
}

Error Error::bufferAlloc()
{
    return Error(Kind::bufferAlloc, QStringLiteral("Cannot allocate audio buffer"));
}

Error Error::effectsFailed()
{
    return Error(Kind::effectsFailed, QStringLiteral("PLUGIN STOPPED RENDERING"));
}

Error Error::effectsInvalidOutput()
{
    return Error(Kind::effectsInvalidOutput, QStringLiteral("PLUGIN OUTPUT INVALID"));
}

Error Error::resampleFailed()
{
    return Error(Kind::resampleFailed, QStringLiteral("COULD NOT CONVERT THE SAMPLE RATE"));
}

} // namespace quillo::SampleProcessor
