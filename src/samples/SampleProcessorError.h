#pragma once

#include "core/UserFacingError.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>
#include <string>

namespace quillo::SampleProcessor {

// The renderer's failures, each with the text the editor shows. Thrown where found; caught at
// the view-model boundary.
class Error : public UserFacingError
{
public:
    enum class Kind {
        rangeInvalid,
        unreadable,
        unwritable,
        incompleteRead,
        effectsMissing,
        unsupportedChannels,
        bufferAlloc,
        effectsFailed,
        effectsInvalidOutput,
        resampleFailed,
    };

    // A trim of low … high seconds on a file of total seconds.
    static Error rangeInvalid(double low, double high, double total);
    static Error unreadable(const QString &path);
    static Error unwritable(const QString &path);
    static Error incompleteRead(quint32 expected, quint32 actual);
    // The names of the inserts that could not be loaded, in chain order.
    static Error effectsMissing(const QStringList &names);
    static Error unsupportedChannels(int channelCount);
    static Error bufferAlloc();
    static Error effectsFailed();
    static Error effectsInvalidOutput();
    static Error resampleFailed();

    Kind kind() const { return m_kind; }
    // rangeInvalid: low, high and total seconds.
    double low() const { return m_numbers[0]; }
    double high() const { return m_numbers[1]; }
    double total() const { return m_numbers[2]; }
    // unreadable and unwritable: the file.
    const QString &path() const { return m_path; }
    // incompleteRead: frames expected and read.
    quint32 expected() const { return m_counts[0]; }
    quint32 actual() const { return m_counts[1]; }
    const QStringList &names() const { return m_names; }
    int channelCount() const { return m_channelCount; }

private:
    Error(Kind kind, QString text);

    Kind m_kind;
    double m_numbers[3] = {0, 0, 0};
    QString m_path;
    quint32 m_counts[2] = {0, 0};
    QStringList m_names;
    int m_channelCount = 0;
};

} // namespace quillo::SampleProcessor
