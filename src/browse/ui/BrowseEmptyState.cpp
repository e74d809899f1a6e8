/*
 * Words and draws what stands in for search results, and badges the hits. The free functions turn
 * a reader's index or a filter and query into a badge or a sentence, and keep no state. The two
 * blocks share the title, font and column helpers, which take their look from the current theme.
 * NoResultBlock keeps the full sentence apart from the shown one and fits it again whenever the
 * text or the size changes.
 */
#include "browse/ui/BrowseEmptyState.h"

#include "browse/BackupBrowserViewModel.h"
#include "chip/ChipFileNames.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QTextLayout>

namespace quillo {
namespace {

constexpr double kBlockTracking = 1.2;
constexpr int kBlockSpacing = 8;
constexpr int kBlockPadding = 32;

QFont blockFont(QFont::Weight weight)
{
    QFont font = Theme::current().m8Typography().font(M8Theme::TextRole::small, weight);
    // Only bold text, which the titles use, is letter-spaced; the sentences keep the font's own
    // spacing.
    if (weight == QFont::Bold)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kBlockTracking);
    return font;
}

LineText *blockTitle(const QString &text)
{
    // Font and ink are passed as functions that read the current theme when called, not as fixed
    // values.
    return new LineText(text, {[] { return blockFont(QFont::Bold); },
                               [] { return Theme::current().m8Palette().ink3; }});
}

QVBoxLayout *blockColumn(QWidget *block)
{
    auto *column = new QVBoxLayout(block);
    column->setSpacing(kBlockSpacing);
    // No side margins, so a child can use the full contents width that NoResultBlock::fit()
    // measures against.
    column->setContentsMargins(0, kBlockPadding, 0, kBlockPadding);
    return column;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

namespace BrowseEmptyState {

std::optional<BrowseBadge> referenceBadge(const BackupBrowserViewModel &browser,
                                          const FileNode &node)
{
    // Without a built index an empty user list would prove nothing, so no badge is given rather
    // than "UNUSED". The directory test keeps a folder named "kick.wav" from passing as audio.
    if (!browser.isM8Version() || !browser.sampleIndexBuilt() || node.isDirectory ||
        !audioFileExtensions().contains(QFileInfo(node.name).suffix().toLower()))
        return std::nullopt;
    const QStringList users = browser.songsReferencing(node.url);
    if (users.isEmpty())
        return BrowseBadge::make({QStringLiteral("UNUSED")}, M8Tone::neutral);
    const QString summary = BackupBrowserViewModel::songInstrumentSummary(users).toUpper();
    return BrowseBadge::make({QStringLiteral("USED IN ") + summary, QStringLiteral("USED")},
                             M8Tone::accent);
}

QString noResultSentence(BrowseSearchFilter filter, const QString &query, const QString &place)
{
    // A query of spaces only counts as no query.
    const QString q = query.trimmed();
    if (filter == BrowseSearchFilter::history) {
        return q.isEmpty() ? QStringLiteral("No edited samples yet.")
                           : QStringLiteral("No edited sample matches ") + quoted(q) + u'.';
    }
    if (q.isEmpty())
        return QStringLiteral("No ") + searchFilterNoun(filter) + QStringLiteral(" in this ") +
               place + u'.';
    // For "folder" and "kick" this reads: Nothing in this folder matches "kick". A filter other
    // than all adds its name in capitals before the full stop.
    const QString head =
        QStringLiteral("Nothing in this ") + place + QStringLiteral(" matches ") + quoted(q);
    if (filter == BrowseSearchFilter::all)
        return head + u'.';
    return head + QStringLiteral(" in ") + rawValue(filter).toUpper() + u'.';
}

} // namespace BrowseEmptyState

ReferenceCheckBlock::ReferenceCheckBlock(QWidget *parent) : QWidget(parent)
{
    m_title = blockTitle(QStringLiteral("INDEXING REFERENCES…"));
    m_failure = new WrappedText(QString(), {[] { return blockFont(QFont::Normal); },
                                            [] { return Theme::current().m8Palette().err; }});
    // Hidden explicitly, so that showing the block does not show the line with it.
    m_failure->hide();
    QVBoxLayout *column = blockColumn(this);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(m_failure, 0, Qt::AlignHCenter);
}

void ReferenceCheckBlock::setError(const std::optional<QString> &error)
{
    m_failure->setText(error ? QStringLiteral("Reference check failed: ") + *error : QString());
    m_failure->setVisible(error.has_value());
}

QString ReferenceCheckBlock::title() const
{
    return m_title->text();
}

QString ReferenceCheckBlock::failure() const
{
    // isVisible() would be false while the block itself is off screen; this asks only whether the
    // line would show along with the block.
    return m_failure->isVisibleTo(this) ? m_failure->text() : QString();
}

QString NoResultBlock::fitted(const QString &text, const QFont &font, double width, int lines)
{
    if (lineCount(text, font, width) <= lines)
        return text;
    // Keeps the odd character on the left: with kept = 5, "ABCDEFGHIJ" becomes "ABC…IJ".
    const auto cut = [&](qsizetype kept) {
        return text.left(kept - kept / 2) + QChar(0x2026) + text.right(kept / 2);
    };
    // The most characters kept around the cut that still fit.
    qsizetype low = 0;
    // The whole text is known not to fit, so at least one character goes.
    qsizetype high = text.size() - 1;
    while (low < high) {
        // Rounded up so that the search ends: with low 3 and high 4, rounding down would give 3
        // again and low would never move.
        const qsizetype mid = (low + high + 1) / 2;
        if (lineCount(cut(mid), font, width) <= lines)
            low = mid;
        else
            high = mid - 1;
    }
    // If not even one character fits beside it, low is 0 and the ellipsis stands alone.
    return cut(low);
}

int NoResultBlock::lineCount(const QString &text, const QFont &font, double width)
{
    // Wrapped as WrappedText wraps; a word wider than the line counts as one line more.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next line is created, since it decides where that one
        // starts. At width 200, a single word 300 wide keeps its natural width and counts as 2.
        line.setLineWidth(width);
        count += line.naturalTextWidth() > width ? 2 : 1;
    }
    layout.endLayout();
    return count;
}

NoResultBlock::NoResultBlock(QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *column = blockColumn(this);
    column->addWidget(blockTitle(QStringLiteral("NO RESULTS")), 0, Qt::AlignHCenter);
    m_sentence = new WrappedText(QString(), {[] { return blockFont(QFont::Normal); },
                                             [] { return Theme::current().m8Palette().ink2; }});
    column->addWidget(m_sentence, 0, Qt::AlignHCenter);
}

void NoResultBlock::setSentence(const QString &sentence)
{
    // The uncut text is kept so that a wider block can bring back what a narrow one cut.
    m_full = sentence;
    fit();
}

QString NoResultBlock::shownSentence() const
{
    return m_sentence->text();
}

void NoResultBlock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

void NoResultBlock::fit()
{
    // At least 1, as the block can have no width before it is laid out.
    const double width = std::max(contentsRect().width(), 1);
    m_sentence->setText(fitted(m_full, blockFont(QFont::Normal), width, kSentenceLines));
}

} // namespace quillo
