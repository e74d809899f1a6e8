/*
 * Turns a detector result and an optional seam measurement into the row's label and badge.
 * setReadout feeds the result through resultText and the seam through seamText and seamIsClean,
 * which depend on their arguments alone, then hides whichever part has nothing to show. Both parts
 * start hidden, so a new row stays blank until the first setReadout.
 */
#include "editor/ui/LoopDetectionReadout.h"

#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "editor/ui/EditorReadouts.h"

#include <QHBoxLayout>

#include <cmath>

namespace quillo {

LoopDetectionReadout::LoopDetectionReadout(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_result = new LineText(QString(),
                            {[] { return m8Typography().monoFont(9, QFont::Normal); },
                             [] { return m8Palette().ink2; }, Qt::ElideRight},
                            this);
    m_result->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_result);
    m_seam = new M8Badge(QString(), M8Tone::neutral, true, this);
    m_seam->setToolTip(kSeamHelp);
    m_seam->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_seam);
    row->addStretch(1);
    m_result->hide();
    m_seam->hide();
}

std::optional<QString> LoopDetectionReadout::resultText(const LoopDetector::Result &result,
                                                        int bars)
{
    using Source = LoopDetector::Source;
    // A fit wins over an off-grid tempo. With a loop of 4 bars, a fit of 4 from the file reads
    // "FROM FILE" and a fit of 8 reads "FILE SAYS 8 BARS".
    if (const auto &fits = result.fits) {
        const bool same = fits->bars == bars;
        const QString says = QStringLiteral(" SAYS %1 BARS").arg(fits->bars);
        switch (fits->source) {
        case Source::file:
            return same ? QStringLiteral("FROM FILE") : QStringLiteral("FILE") + says;
        case Source::name:
            return same ? QStringLiteral("FROM NAME") : QStringLiteral("NAME") + says;
        case Source::length:
            // A guess from the length that disagrees with the loop says nothing, and returning
            // here also skips the off-grid text.
            return same ? std::optional<QString>(QStringLiteral("LENGTH GUESS")) : std::nullopt;
        }
    }
    if (const auto &offGrid = result.offGrid) {
        const QString who =
            offGrid->source == Source::file ? QStringLiteral("FILE") : QStringLiteral("NAME");
        return who + QStringLiteral(" SAYS ") + EditorReadouts::formatNumber("%.1f", offGrid->bpm) +
               QStringLiteral(" · OFF GRID");
    }
    return std::nullopt;
}

bool LoopDetectionReadout::seamIsClean(const LoopDetector::Seam &seam)
{
    // An end of exactly 20 ms counts as silence here and in seamText, so a seam that fails this
    // test for a click or a measured silence has a part to name.
    return !seam.click && seam.lead < kSilentSeconds && seam.tail < kSilentSeconds;
}

QString LoopDetectionReadout::seamText(const LoopDetector::Seam &seam)
{
    if (seamIsClean(seam))
        return QStringLiteral("SEAM OK");
    QStringList parts;
    if (seam.click)
        parts << QStringLiteral("CLICK AT SEAM");
    // Seconds become whole milliseconds: a lead of 0.0204 reads "LEAD 20 MS".
    if (seam.lead >= kSilentSeconds)
        parts << QStringLiteral("LEAD %1 MS").arg(std::llround(seam.lead * 1000));
    if (seam.tail >= kSilentSeconds)
        parts << QStringLiteral("TAIL %1 MS").arg(std::llround(seam.tail * 1000));
    return parts.join(QStringLiteral(" · "));
}

void LoopDetectionReadout::setReadout(const LoopDetector::Result &result, int bars,
                                      const std::optional<LoopDetector::Seam> &seam)
{
    const std::optional<QString> text = resultText(result, bars);
    m_result->setText(text.value_or(QString()));
    m_result->setVisible(text.has_value());
    // Without a seam the badge keeps its last text and tone but is hidden below.
    if (seam) {
        m_seam->setText(seamText(*seam));
        m_seam->setTone(seamIsClean(*seam) ? M8Tone::neutral : M8Tone::warn);
    }
    m_seam->setVisible(seam.has_value());
}

} // namespace quillo
