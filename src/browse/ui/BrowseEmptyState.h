#pragma once

#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/ui/BrowseRowBadge.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace quillo {

class BackupBrowserViewModel;
class LineText;
class WrappedText;

// What the version pane shows where its search results would be: the reference check while
// the sample-usage index is not built, the no-result block, and the USED/UNUSED badge of a hit.
namespace BrowseEmptyState {

// The badge of `node` in `browser`'s tree: none unless the tree is an M8 card's, its index is
// built and `node` is an audio file (extension in any case); "UNUSED" when no song or
// instrument uses it (neutral), else "USED IN " and the upper-cased summary of the users, then
// "USED" (accent); the tooltip is the first form.
std::optional<BrowseBadge> referenceBadge(const BackupBrowserViewModel &browser,
                                          const FileNode &node);

// The sentence under "NO RESULTS" for `filter` and the query as typed (trimmed here); `place`
// is the pane's scope noun, "backup" or "folder".
QString noResultSentence(BrowseSearchFilter filter, const QString &query, const QString &place);

} // namespace BrowseEmptyState

// "INDEXING REFERENCES…", with the last index failure under it. GUI thread.
class ReferenceCheckBlock : public QWidget
{
public:
    explicit ReferenceCheckBlock(QWidget *parent = nullptr);

    // Shows "Reference check failed: " and the error; none hides the line.
    void setError(const std::optional<QString> &error);
    QString title() const;
    // The failure line while it shows, else an empty text.
    QString failure() const;

private:
    LineText *m_title;
    WrappedText *m_failure;
};

// "NO RESULTS" over the sentence that says what was looked for, in at most two lines: a longer
// sentence is cut in the middle. GUI thread.
class NoResultBlock : public QWidget
{
public:
    static constexpr int kSentenceLines = 2;

    // `text` wrapped to `width` in `font`, cut in the middle until it takes at most `lines`.
    static QString fitted(const QString &text, const QFont &font, double width, int lines);
    // The number of lines `text` wraps to at `width`.
    static int lineCount(const QString &text, const QFont &font, double width);

    explicit NoResultBlock(QWidget *parent = nullptr);

    void setSentence(const QString &sentence);
    QString sentence() const { return m_full; }
    // The sentence as it fits the width.
    QString shownSentence() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_full;
    WrappedText *m_sentence;
};

} // namespace quillo
