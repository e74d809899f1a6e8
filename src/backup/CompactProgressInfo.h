#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo {

// What the compact progress strip shows of its subject. A plain value.
struct CompactProgressInfo {
    QString title;
    std::optional<double> fraction;     // 0...1; absent when the operation reports none
    std::optional<QString> filesLeft;   // ready-made, from filesLeftText()
    std::optional<QDateTime> startedAt; // start of the operation, for the elapsed time

    // "1 FILE LEFT", "0 FILES LEFT", "12,345 FILES LEFT": US grouping whatever the locale.
    static QString filesLeftText(qint64 count);

    friend bool operator==(const CompactProgressInfo &, const CompactProgressInfo &) = default;
};

// "m:ss" below an hour, "h:mm:ss" from an hour on, from whole seconds (cut toward zero);
// negative times read 0:00.
QString compactElapsedText(double seconds);

} // namespace quillo
