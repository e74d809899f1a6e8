#pragma once

#include "browse/FileNode.h"
#include "browse/SongSampleResolver.h"
#include "core/SDCard.h"
#include "design/GlowCache.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8ConfirmDialog.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace quillo {

class BackupBrowserViewModel;
class BrowseSessionViewModel;
class CardRegistry;
class LineText;
class M8IconButton;
class M8PrimaryButton;
class M8StatRow;
class ScrollArea;
class WrappedText;

// The decorative pattern under a song's name: ten numbered rows of four cells, filled from the
// token table where one step of a 64-bit LCG over the seed and the cell is odd, "--" elsewhere
// (a checkerboard whose phase follows the seed's parity). GUI thread.
class TrackerPattern : public QWidget
{
public:
    static constexpr int kRows = 10;
    static constexpr int kColumns = 4;
    static constexpr int kRowHeight = 11;
    static constexpr int kRowSpacing = 2;
    static constexpr int kLabelWidth = 16;

    // A cell's text: a token of the table, or "--".
    static QString cellText(quint64 seed, int row, int column);
    // The seed for a song's file name: the same name gives the same seed.
    static quint64 seedFor(const QString &name);

    explicit TrackerPattern(quint64 seed, QWidget *parent = nullptr);

    quint64 seed() const { return m_seed; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint64 m_seed;
    GlowCache m_glow;
};

// The preview of an M8 song of a backup version: its name over the tracker pattern, five facts,
// the sample files it names with their presence in the version (checked when the browser's
// metadata or existence change), auditioned by mouse and keys, the restore to the first M8 card
// after a confirmation, and Save a Copy. Loads nothing itself: it shows what the browser holds.
// The models must outlive the preview. GUI thread.
class SongPreview : public QWidget
{
    Q_OBJECT

public:
    // More sample paths than this scroll within kSampleListHeight.
    static constexpr int kShownSamples = 10;
    static constexpr int kSampleListHeight = 220;

    // One sample path of the song, as last checked.
    using Sample = SongSampleResolver::Sample;

    // "1 file", "12 files".
    static QString sampleCountText(qsizetype count);
    // "↓ Restore to " and the card's name (the one the user gave it) upper-cased, or
    // "NO M8 CONNECTED" without a card.
    static QString restoreTitle(const std::optional<QString> &cardName);
    // "Restore <song> to <card's name>?" ("M8" without a card).
    static QString confirmTitle(const QString &songName, const std::optional<QString> &cardName);

    // The restore target is the first M8 card of `cards`.
    SongPreview(FileNode node, BackupBrowserViewModel &browser, BrowseSessionViewModel &session,
                CardRegistry &cards, QWidget *parent = nullptr);
    ~SongPreview() override;

    const FileNode &node() const { return m_node; }
    // The value shown beside `label` ("BPM", "INSTRUMENTS", "SAMPLES", "SIZE", "MODIFIED").
    QString fact(const QString &label) const;
    // The metadata error under the facts, or an empty text.
    QString metadataError() const;
    // Its line: it wraps to show the error whole, which is told as it appears.
    M8AnnouncedLine<WrappedText> *metadataErrorLine() const { return m_metadataError; }
    const QList<Sample> &samples() const { return m_samples; }
    // The sample files are being looked for; samples() shows the previous answer meanwhile.
    bool isResolvingSamples() const { return m_resolver->isResolving(); }
    // The files of the samples that have one, in the order of the paths.
    QStringList playableSampleURLs() const;
    // The sample count beside "Samples", or an empty text without a sample section.
    QString sampleCount() const;
    bool scrollsSamples() const;
    // Sample rows: the cursor bar's state, the audition button (none for a row without file).
    bool isRowAtCursor(int row) const;
    QAbstractButton *rowButton(int row) const;
    M8IconButton *rowAuditionButton(int row) const;
    QString rowMark(int row) const;
    QWidget *sampleList() const { return m_list; }
    M8PrimaryButton *restoreButton() const { return m_restore; }
    // The restore confirmation while it is open.
    M8ConfirmDialog *restoreConfirm() const { return m_confirm; }
    QString copyStatus() const;
    // The line of a copy's outcome, told once as it appears, and the line of its progress before
    // it; each scrolled into view as it appears.
    M8Announcement *copyOutcomeLine() const { return m_copyOutcome; }
    QWidget *copyProgressLine() const;

    // The sample list's arrow keys: steps the audition through the playable files; false (the key
    // goes on) when there is none.
    bool handleKeyPress(int step);
    // Space and Escape of the sample list; false when they do nothing.
    bool handleSpace();
    bool handleEscape();
    // The sample list taking the keys: as a list makes its first row current when it takes the
    // focus without one, the first file that plays takes the audition's cursor (nothing plays);
    // without any, the first row is current for assistive technology.
    void handleFocusIn();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row;

    void buildBody();
    void refreshFacts();
    // Asks for the samples' files; showSamples() shows the answer.
    void refreshSamples();
    void showSamples();
    void refreshMarks();
    void refreshRestore();
    // `news`: an outcome is told as it appears.
    void showCopyStatus(bool news);
    // The card's name as the user gave it; none without a card.
    std::optional<QString> nameOf(const std::optional<SDCard> &card) const;
    void pressRestore();
    void openSample(int row);
    void auditionSample(int row);

    FileNode m_node;
    BackupBrowserViewModel &m_browser;
    BrowseSessionViewModel &m_session;
    CardRegistry &m_cards;
    SongSampleResolver *m_resolver;
    std::optional<SDCard> m_shownTarget; // the first M8 card when the button was last drawn
    std::optional<SDCard> m_restoreTarget;
    QPointer<M8ConfirmDialog> m_confirm;
    QList<Sample> m_samples;
    bool m_enteringList = false; // the list takes the keys and makes its current row
    QList<Row> m_rows;
    QVBoxLayout *m_column = nullptr;
    QList<M8StatRow *> m_facts;
    M8AnnouncedLine<WrappedText> *m_metadataError = nullptr;
    QWidget *m_sampleSection = nullptr;
    LineText *m_sampleCount = nullptr;
    QWidget *m_list = nullptr;
    ScrollArea *m_listScroll = nullptr;
    M8PrimaryButton *m_restore = nullptr;
    WrappedText *m_copyProgress = nullptr;
    M8AnnouncedLine<WrappedText> *m_copyOutcome = nullptr;
};

} // namespace quillo
