#pragma once

#include "samples/LoopDetector.h"

#include <QWidget>

#include <optional>

namespace quillo {

class LineText;
class M8Badge;

// What loop detection found, in one row: the tempo evidence against the loop's bars, and a
// badge on how the whole-file loop's seam joins when it was measured. An absent part takes no
// room; the text is cut with an ellipsis while the badge keeps its width. GUI thread.
class LoopDetectionReadout : public QWidget
{
public:
    static constexpr double kSilentSeconds = 0.02;
    static inline const QString kSeamHelp =
        QStringLiteral("The file's first and last frames and the silence at its ends — shown "
                       "while the loop is the whole file, without fades");

    explicit LoopDetectionReadout(QWidget *parent = nullptr);

    // The evidence text for a loop of `bars`; none when there is nothing to say.
    static std::optional<QString> resultText(const LoopDetector::Result &result, int bars);
    // "SEAM OK", or what is wrong joined by " · ".
    static QString seamText(const LoopDetector::Seam &seam);
    static bool seamIsClean(const LoopDetector::Seam &seam);

    void setReadout(const LoopDetector::Result &result, int bars,
                    const std::optional<LoopDetector::Seam> &seam);

    LineText *resultLabel() const { return m_result; }
    M8Badge *seamBadge() const { return m_seam; }

private:
    LineText *m_result = nullptr;
    M8Badge *m_seam = nullptr;
};

} // namespace quillo
