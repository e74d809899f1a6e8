#pragma once

#include "design/components/LineText.h"

namespace quillo {

// The one line on the sheets that stage files for a card saying what the card gets: 10 pt
// semibold monospaced in ink1. GUI thread.
class StagingFormatNote : public LineText
{
    Q_OBJECT

public:
    static inline const QString kText =
        QStringLiteral("Written for the M8 as 44.1 kHz \u00B7 16-bit WAV");

    explicit StagingFormatNote(QWidget *parent = nullptr);
};

} // namespace quillo
