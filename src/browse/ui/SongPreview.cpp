/*
 * Shows one song file: a pattern drawn from its name, its facts, the samples it uses and the
 * button that restores it to a card. The browser supplies metadata and copy status; refreshSamples
 * hands the sample paths to the resolver, whose answer makes showSamples rebuild the rows. The
 * cursor lives in the session's audition: clicks and keys go to the audition, and its signals
 * bring refreshMarks round to mark the rows. The sample list holds the keyboard focus for its rows
 * and passes keys to the preview. A restore is asked about first, then left to the browser.
 */
#include "browse/ui/SongPreview.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/SaveACopyRow.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/BrowseFileService.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "design/AccessibleBridge.h"
#include "design/Glyphs.h"
#include "design/M8AccentTextModifier.h"
#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8StatRow.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBoxLayout>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillo {
namespace {

// cellText picks from these by remainder, so a change in their number or order alters the pattern
// that a given name yields.
constexpr std::array<const char *, 10> kTrackerTokens = {"A4", "C2", "F0", "5E", "B8",
                                                         "73", "11", "D9", "20", "8C"};
constexpr quint64 kLcgMultiplier = 6364136223846793005ULL;
constexpr quint64 kLcgIncrement = 1442695040888963407ULL;
constexpr double kSampleTextBase = 11; // round(22 × f) / 2
constexpr double kSongNameBase = 13;   // round(26 × f) / 2
const QString kNoValue = QStringLiteral("—");

QFont fixedMono(double size, QFont::Weight weight)
{
    return M8Theme::font({size, weight, M8Theme::FontDesign::monospaced});
}

const M8Theme::Palette &themePalette()
{
    return Theme::current().m8Palette();
}

// The cursor bar at the start of a sample row: warn at the cursor, else nothing.
class SongSampleBar : public QWidget
{
public:
    SongSampleBar() { setFixedWidth(2); }
    bool isLit() const { return m_lit; }
    void setLit(bool lit)
    {
        // refreshMarks sets the bars of all rows at each change of the audition; just those that
        // differ repaint.
        if (lit != m_lit) {
            m_lit = lit;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_lit)
            QPainter(this).fillRect(rect(), themePalette().warn);
    }

private:
    bool m_lit = false;
};

// A sample row's button: the audio glyph and the path, cut in the middle; dimmed and disabled
// when the sample is not in the version. Assistive technology reads it as the sample list's
// item, selected (and focused while the list has the keys) at the audition's cursor.
class SongSampleButton : public QAbstractButton, public M8Accessible
{
public:
    SongSampleButton(const QString &path, bool isPresent) : m_present(isPresent)
    {
        setText(path);
        setEnabled(isPresent);
        // The list keeps the focus, so a click on a row does not take the arrow keys away from it.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(isPresent ? path : path + QStringLiteral(" — file not found in this version"));
    }

    bool isCurrent() const { return m_current; }
    // Whether the row became the current one.
    bool setCurrent(bool current)
    {
        if (current == m_current)
            return false;
        m_current = current;
        // Told for the row that is left as well as the one that is reached. Only the second
        // returns true, which is the cue for refreshMarks to tell a reader.
        accessibleStateChanged();
        return current;
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleFallbackName() const override { return text(); }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        state.selectable = true;
        state.selected = m_current;
        state.focusable = true;
        // The button takes no focus itself, so it reports its parent's. It has to stay a direct
        // child of the list for this, and for currentButton to find it.
        state.focused = m_current && parentWidget() && parentWidget()->hasFocus();
    }
    void accessiblePress() override { click(); }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // For a text 100.3 wide and 13.2 high, 12 + 8 + 100.3 rounds up to 121, and 14 + 2 × 3
        // gives 20.
        return {int(std::ceil(kGlyph + kGap + metrics.horizontalAdvance(text()))),
                int(std::ceil(metrics.height())) + 2 * kPadding};
    }
    // Lets a row with a long path shrink to the glyph and its gap, so the path is cut and does not
    // widen the preview.
    QSize minimumSizeHint() const override { return {kGlyph + kGap, sizeHint().height()}; }

protected:
    // Hides QWidget::font(), so that the size hint and the painting measure with the same theme
    // font, read afresh each time.
    QFont font() const
    {
        return Theme::current().m8Typography().monoFont(kSampleTextBase, QFont::Normal);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_present ? 1.0 : 0.7);
        const QRectF glyph(0, 0, kGlyph, height());
        Glyphs::draw(painter, u"waveform", glyph, 10, QFont::Normal, themePalette().ink2);
        painter.setFont(font());
        painter.setPen(m_present ? themePalette().ink1 : themePalette().err);
        const QRectF textBox(kGlyph + kGap, 0, width() - kGlyph - kGap, height());
        // Cut in the middle, a long path keeps its start and the end of its file name.
        painter.drawText(
            textBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, textBox.width()));
    }

private:
    static constexpr int kGlyph = 12;
    static constexpr int kGap = 8;
    static constexpr int kPadding = 3;
    bool m_present;
    bool m_current = false; // at the audition's cursor
};

// The sample list: focusable without a ring; its keys go to the preview, and what the preview
// does not handle goes on. Read as a list of its rows' buttons, its focus on the current one.
class SongSampleListWidget : public QWidget, public M8Accessible
{
public:
    explicit SongSampleListWidget(SongPreview &preview) : m_preview(preview)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Samples"));
        tellFocusOnChild(*this, [this] { return currentChild(); });
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QWidget *accessibleFocusChild() const override { return currentButton(); }

    // Tells a reader, while the list has the keys, that they are on the current row now.
    void tellCurrentRow()
    {
        const int child = currentChild();
        if (!hasFocus() || child < 0)
            return;
        // The list keeps the real focus while the current row moves, so Qt has no focus change to
        // report. This event names the row by its index instead.
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(child);
        M8Accessible::tell(event);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // May put the audition's cursor on the first playable row, so the arrows and Space have a
        // row to start from.
        m_preview.handleFocusIn();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        bool handled = false;
        switch (event->key()) {
        case Qt::Key_Up:
            handled = m_preview.handleKeyPress(-1);
            break;
        case Qt::Key_Down:
            handled = m_preview.handleKeyPress(1);
            break;
        case Qt::Key_Space:
            handled = m_preview.handleSpace();
            break;
        case Qt::Key_Escape:
            handled = m_preview.handleEscape();
            break;
        default:
            break;
        }
        // The base handler ignores the key, which sends it on to the parent. That is why the
        // preview's handlers return false when they have nothing to do: an Escape that ends no
        // audition can still serve the view around the list.
        if (handled)
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

private:
    SongSampleButton *currentButton() const
    {
        // The first match counts. When the cursor moves up from row 2 to row 1, refreshMarks marks
        // row 1 while row 2 is still marked, and the first is the new one; moving down, the old
        // row is cleared before the new one is set.
        const auto buttons = findChildren<SongSampleButton *>(Qt::FindDirectChildrenOnly);
        const auto found = std::ranges::find_if(buttons, &SongSampleButton::isCurrent);
        return found == buttons.end() ? nullptr : *found;
    }
    // The current row's index among the list's elements; -1 for none.
    int currentChild() const
    {
        // The index is asked of the list's own interface, since that is the numbering an event's
        // child is read by. The cast is there because the query takes a non-const object.
        QAccessibleInterface *list =
            QAccessible::queryAccessibleInterface(const_cast<SongSampleListWidget *>(this));
        QWidget *button = currentButton();
        return list && button ? list->indexOfChild(QAccessible::queryAccessibleInterface(button))
                              : -1;
    }

    SongPreview &m_preview;
};

} // namespace

// TrackerPattern

QString TrackerPattern::cellText(quint64 seed, int row, int column)
{
    // Both constants are odd, so h is odd just when x is even, and filled cells alternate with
    // empty ones like a checkerboard; wrapping at 64 bits keeps that. With seed 0, row 0 and
    // column 0 give x = 0 and h = 1442695040888963407: odd, so the cell is filled, and h >> 1 ends
    // in 3, which picks "5E". Column 1 gives x = 7 and an even h, so it reads "--". The lowest bit
    // is used up by that choice, hence the token comes from the bits above it.
    const quint64 k = quint64(13 * row + 7 * column);
    const quint64 x = seed + k;
    const quint64 h = kLcgIncrement + x * kLcgMultiplier;
    if ((h & 1U) == 0)
        return QStringLiteral("--");
    return QString::fromLatin1(kTrackerTokens.at((h >> 1U) % kTrackerTokens.size()));
}

quint64 TrackerPattern::seedFor(const QString &name)
{
    // FNV-1a over the UTF-8 bytes.
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : name.toUtf8()) {
        // Where char is signed, a byte above 0x7F would widen to a negative number and flip the
        // upper bits of the hash too; the cast keeps it to eight bits, so a name gives the same
        // seed on each platform.
        hash ^= quint8(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

TrackerPattern::TrackerPattern(quint64 seed, QWidget *parent) : QWidget(parent), m_seed(seed)
{
    setAccessibleName(QStringLiteral("Pattern"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TrackerPattern::sizeHint() const
{
    // There is a gap between rows but none after the last, hence one spacing fewer than rows.
    // minimumSizeHint keeps this height and gives up only the columns' width.
    return {kLabelWidth + kColumns * 24, kRows * kRowHeight + (kRows - 1) * kRowSpacing};
}

QSize TrackerPattern::minimumSizeHint() const
{
    return {kLabelWidth, sizeHint().height()};
}

void TrackerPattern::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const M8Theme::Palette &p = themePalette();
    const QFont label = fixedMono(9, QFont::Normal);
    const QFont filled = fixedMono(11, QFont::Bold);
    const QFont empty = fixedMono(11, QFont::Normal);
    // What is left beside the row labels and the 1-wide gaps between columns, shared out equally.
    // The fraction is kept, so the last column ends at the right edge.
    const double cellWidth = (width() - kLabelWidth - (kColumns - 1) * 1.0) / kColumns;
    for (int r = 0; r < kRows; ++r) {
        const double top = r * (kRowHeight + kRowSpacing);
        painter.setFont(label);
        painter.setPen(p.ink3);
        // The label is the row number with two digits: row 3 reads "03".
        painter.drawText(QRectF(0, top, kLabelWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')));
        for (int c = 0; c < kColumns; ++c) {
            const QRectF cell(kLabelWidth + c * (cellWidth + 1), top, cellWidth, kRowHeight);
            const QString text = cellText(m_seed, r, c);
            if (text == u"--") {
                painter.setFont(empty);
                painter.setPen(p.lcdDim);
                painter.drawText(cell, Qt::AlignCenter, text);
            } else {
                painter.setFont(filled);
                M8AccentTextModifier::drawText(painter, cell, Qt::AlignCenter, text, m_glow);
            }
        }
    }
}

// SongPreview

struct SongPreview::Row {
    // The widgets belong to the list they are laid out in, so m_rows has to be emptied whenever
    // that list is deleted.
    SongSampleBar *bar = nullptr;
    SongSampleButton *button = nullptr;
    // Null for a sample without a file, which has nothing to play.
    M8IconButton *audition = nullptr;
    LineText *mark = nullptr;
};

QString SongPreview::sampleCountText(qsizetype count)
{
    // Only 1 takes the singular. 0 would read "0 files", but showSamples leaves the count empty
    // then.
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString SongPreview::restoreTitle(const std::optional<QString> &cardName)
{
    // Only the card's name is put in capitals: "Live" gives "↓ Restore to LIVE". Without a card
    // the button's title serves as the notice.
    return cardName ? QStringLiteral("↓ Restore to ") + cardName->toUpper()
                    : QStringLiteral("NO M8 CONNECTED");
}

QString SongPreview::confirmTitle(const QString &songName, const std::optional<QString> &cardName)
{
    return QStringLiteral("Restore ") + songName + QStringLiteral(" to ") +
           cardName.value_or(QStringLiteral("M8")) + u'?';
}

std::optional<QString> SongPreview::nameOf(const std::optional<SDCard> &card) const
{
    return card ? std::optional(m_session.settings().cardName(*card)) : std::nullopt;
}

SongPreview::SongPreview(FileNode node, BackupBrowserViewModel &browser,
                         BrowseSessionViewModel &session, CardRegistry &cards, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_browser(browser), m_session(session),
      m_cards(cards), m_resolver(new SongSampleResolver(this))
{
    // buildBody comes first, since the refresh methods write to its widgets without a check.
    // showSamples runs before the resolver is asked, so that m_list exists from the start. A copy
    // status found here is from before the preview and is shown without being told; copyChanged
    // brings the news.
    buildBody();
    refreshFacts();
    showSamples();
    refreshSamples();
    refreshRestore();
    showCopyStatus(false);
    connect(&m_browser, &BackupBrowserViewModel::selectionChanged, this, [this] {
        refreshFacts();
        refreshSamples();
    });
    connect(&m_browser, &BackupBrowserViewModel::copyChanged, this, [this] {
        refreshRestore();
        showCopyStatus(true);
    });
    connect(m_resolver, &SongSampleResolver::samplesChanged, this, &SongPreview::showSamples);
    connect(&m_cards, &CardRegistry::detectedCardsChanged, this, &SongPreview::refreshRestore);
    // The card's name follows the one the user gives it.
    connect(&m_session.settings(), &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupSetLabelsKey)
            refreshRestore();
    });
    connect(&m_session.audition(), &BrowseAudition::auditionURLChanged, this,
            &SongPreview::refreshMarks);
    connect(&m_session.audition(), &BrowseAudition::playingURLChanged, this,
            &SongPreview::refreshMarks);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

SongPreview::~SongPreview() = default;

void SongPreview::buildBody()
{
    m_column = ScrollArea::scrolledColumn(*this, new QWidget, 16, 14);
    findChild<QScrollArea *>({}, Qt::FindDirectChildrenOnly)
        ->setAccessibleName(QStringLiteral("Preview"));

    m_column->addWidget(new M8Label(QStringLiteral("Preview"), true));

    auto *lcd = new M8LCDPanel;
    lcd->setPadding(12);
    auto *lcdContent = new QWidget;
    auto *lcdColumn = new QVBoxLayout(lcdContent);
    lcdColumn->setContentsMargins(0, 0, 0, 0);
    lcdColumn->setSpacing(10);
    lcdColumn->addWidget(new LineText(
        m_node.name,
        {[] { return Theme::current().m8Typography().monoFont(kSongNameBase, QFont::ExtraBold); },
         [] { return Theme::current().m8AccentText(); }, Qt::ElideMiddle}));
    lcdColumn->addWidget(new TrackerPattern(TrackerPattern::seedFor(m_node.name)));
    lcd->setContent(lcdContent);
    m_column->addWidget(lcd);

    auto *facts = new QVBoxLayout;
    facts->setSpacing(6);
    // refreshFacts fills these by position, from 0 for BPM to 4 for MODIFIED, so the order must
    // match there.
    for (const char *label : {"BPM", "INSTRUMENTS", "SAMPLES", "SIZE", "MODIFIED"}) {
        m_facts.append(new M8StatRow(QString::fromLatin1(label)));
        facts->addWidget(m_facts.last());
    }
    m_column->addLayout(facts);

    m_metadataError = new M8AnnouncedLine<WrappedText>(
        new WrappedText(QString(), {[] {
                                        return Theme::current().m8Typography().font(
                                            M8Theme::TextRole::small, QFont::Normal);
                                    },
                                    [] { return themePalette().err; }}));
    m_column->addWidget(m_metadataError);

    m_sampleSection = new QWidget;
    auto *section = new QVBoxLayout(m_sampleSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->addWidget(new M8Label(QStringLiteral("Samples"), true));
    header->addStretch();
    m_sampleCount = new LineText(
        QString(),
        {[] { return Theme::current().m8Typography().monoFont(kSampleTextBase, QFont::Normal); },
         [] { return themePalette().ink2; }});
    header->addWidget(m_sampleCount);
    section->addLayout(header);
    m_column->addWidget(m_sampleSection);

    auto *restoreBlock = new QVBoxLayout;
    restoreBlock->setSpacing(8);
    m_restore = new M8PrimaryButton(QString(), QString(), M8ButtonSize::md);
    m_restore->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // refreshRestore casts the button's graphics effect to this type unchecked, so it has to stay
    // an opacity effect.
    m_restore->setGraphicsEffect(new QGraphicsOpacityEffect(m_restore));
    connect(m_restore, &M8PressableButton::clicked, this, &SongPreview::pressRestore);
    restoreBlock->addWidget(m_restore);
    restoreBlock->addWidget(new SaveACopyRow(m_node, m_session.saveACopy()));
    // Gives both status lines the same look: a silent one for progress and one inside
    // M8AnnouncedLine for outcomes. showCopyStatus shows one of them at a time.
    const auto statusText = [] {
        return new WrappedText(QString(), {[] {
                                               return Theme::current().m8Typography().font(
                                                   M8Theme::TextRole::small, QFont::Normal);
                                           },
                                           [] { return themePalette().ink2; }});
    };
    m_copyProgress = statusText();
    m_copyProgress->hide();
    restoreBlock->addWidget(m_copyProgress);
    m_copyOutcome = new M8AnnouncedLine<WrappedText>(statusText());
    restoreBlock->addWidget(m_copyOutcome);
    m_column->addLayout(restoreBlock);
    m_column->addStretch();
}

void SongPreview::refreshFacts()
{
    const std::optional<M8SongMetadata> &song = m_browser.songMetadata();
    const auto number = [](qsizetype n) { return QString::number(n); };
    // The tempo is cut, not rounded: 127.9 shows as 127. A dash means that the value is not known;
    // with metadata at hand, an empty instrument or sample list shows as 0.
    m_facts[0]->setValue(song && song->tempo ? QString::number(qint64(std::trunc(*song->tempo)))
                                             : kNoValue);
    m_facts[1]->setValue(song ? number(song->instruments.size()) : kNoValue);
    m_facts[2]->setValue(song ? number(song->samplePaths.size()) : kNoValue);
    m_facts[3]->setValue(fileSizeText(m_node.fileSize));
    const QFileInfo info(m_node.url);
    // The size comes from the node but the date from the disk, so a file that has gone keeps its
    // size and shows a dash for its date.
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    m_facts[4]->setValue(modified.isValid() ? abbreviatedDateText(modified.toLocalTime().date())
                                            : kNoValue);
    // Told once, also by the preview made again as the tab comes back.
    m_metadataError->setOutcomeKey(m_browser.metadataErrorID().toString());
    m_metadataError->showText(m_browser.metadataError());
}

void SongPreview::refreshSamples()
{
    QList<SongSampleResolver::Reference> references;
    const std::optional<M8SongMetadata> &song = m_browser.songMetadata();
    const QHash<QString, bool> &existence = m_browser.sampleExistence();
    // A path with no entry in the existence table counts as absent. Without metadata, resolve is
    // still called, with an empty list.
    for (const QString &path : song ? song->samplePaths : QStringList())
        references.append({path, existence.value(path, false)});
    m_resolver->resolve(references, m_node.url, m_browser.versionURL());
}

void SongPreview::showSamples()
{
    const QList<Sample> &samples = m_resolver->samples();
    // An answer equal to what shows leaves the rows alone, and with them the list's focus and
    // scroll position. The check of m_list lets the first call through, when both lists may be
    // empty and no widget has been made yet.
    if (samples == m_samples && m_list)
        return;
    m_samples = samples;
    // Cleared before the widgets go, since the rows hold plain pointers into the list about to be
    // deleted.
    m_rows.clear();
    // The scroll area owns the list when there is one.
    if (m_listScroll)
        delete m_listScroll;
    else
        delete m_list;
    m_listScroll = nullptr;
    m_list = nullptr;
    m_sampleSection->setVisible(!m_samples.isEmpty());
    m_sampleCount->setText(m_samples.isEmpty() ? QString() : sampleCountText(m_samples.size()));

    // Made even without samples, inside the hidden section, so that m_list is set and the next
    // empty answer returns early.
    m_list = new SongSampleListWidget(*this);
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    for (int i = 0; i < m_samples.size(); ++i) {
        const Sample &sample = m_samples.at(i);
        Row row;
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        row.bar = new SongSampleBar;
        line->addWidget(row.bar);
        row.button = new SongSampleButton(sample.path, sample.isPresent);
        // The captured index stays right because the samples and the buttons are replaced
        // together, in this method.
        connect(row.button, &QAbstractButton::clicked, this, [this, i] { openSample(i); });
        line->addWidget(row.button, 1);
        if (sample.file) {
            row.audition = new M8IconButton(QStringLiteral("play.fill"), QStringLiteral("Play"));
            row.audition->setFocusPolicy(Qt::NoFocus);
            connect(row.audition, &M8PressableButton::clicked, this,
                    [this, i] { auditionSample(i); });
            line->addWidget(row.audition);
        }
        // Copied because the mark's colour is asked for later, when `sample` has gone out of
        // scope.
        const bool present = sample.isPresent;
        row.mark = new LineText(
            present ? QStringLiteral("✓") : QStringLiteral("✗"),
            {[] {
                 return Theme::current().m8Typography().font(M8Theme::TextRole::caption,
                                                             QFont::Bold);
             },
             [present] { return present ? themePalette().ink2 : themePalette().err; }});
        line->addWidget(row.mark);
        list->addLayout(line);
        m_rows.append(row);
    }
    auto *section = qobject_cast<QVBoxLayout *>(m_sampleSection->layout());
    // Above kShownSamples rows the list scrolls within a limited height, so it does not push the
    // restore button far down. setWidget hands the list to the scroll area, which is why the
    // deletion above takes only one of the two. The focus proxy passes focus given to the area on
    // to the list, where the keys are handled.
    if (m_samples.size() > kShownSamples) {
        m_listScroll = new ScrollArea;
        m_listScroll->setWidgetResizable(true);
        m_listScroll->setFrameShape(QFrame::NoFrame);
        m_listScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_listScroll->viewport()->setAutoFillBackground(false);
        m_listScroll->setWidget(m_list);
        m_listScroll->setMaximumHeight(kSampleListHeight);
        m_listScroll->setFocusProxy(m_list);
        section->addWidget(m_listScroll);
    } else {
        section->addWidget(m_list);
    }
    // The answer comes while the preview shows: the rows show at once, not a turn later.
    (m_listScroll ? static_cast<QWidget *>(m_listScroll) : m_list)->show();
    refreshMarks();
}

void SongPreview::refreshMarks()
{
    const std::optional<QString> &cursor = m_session.audition().auditionURL();
    const std::optional<QString> &playing = m_session.audition().playingURL();
    // With nothing to play, no row can be at the cursor, so the first row counts as current below
    // and a reader has a place to start. Its bar stays dark.
    const bool plays = !playableSampleURLs().isEmpty();
    for (int i = 0; i < m_rows.size(); ++i) {
        const std::optional<QString> &file = m_samples.at(i).file;
        const Row &row = m_rows.at(i);
        // The test for a file matters: two empty optionals compare equal, so without it a missing
        // cursor would light the rows that have no file. Two rows that share a file light
        // together.
        const bool atCursor = file && file == cursor;
        row.bar->setLit(atCursor);
        // A reader hears the row the keys moved to; the list taking the keys tells its own.
        if (row.button->setCurrent(atCursor || (!plays && i == 0)) && !m_enteringList)
            static_cast<SongSampleListWidget *>(m_list)->tellCurrentRow();
        if (row.audition) {
            // A row with this button has a file, so an empty playingURL never matches here.
            const bool isPlaying = file == playing;
            row.audition->setSystemImage(isPlaying ? QStringLiteral("stop.fill")
                                                   : QStringLiteral("play.fill"));
            row.audition->setAccessibilityLabel(isPlaying ? QStringLiteral("Stop")
                                                          : QStringLiteral("Play"));
        }
    }
}

void SongPreview::refreshRestore()
{
    const QList<SDCard> cards = m_cards.m8Cards();
    // The first card is the target. It can change as cards come and go, so pressRestore keeps its
    // own copy for the question it asks.
    m_shownTarget = cards.isEmpty() ? std::nullopt : std::optional<SDCard>(cards.first());
    m_restore->setTitle(restoreTitle(nameOf(m_shownTarget)));
    // Kept enabled while the copy runs: a button disabled under the keys would send them on.
    m_restore->setEnabled(m_shownTarget.has_value());
    static_cast<QGraphicsOpacityEffect *>(m_restore->graphicsEffect())
        ->setOpacity(m_shownTarget ? 1.0 : 0.4);
}

void SongPreview::showCopyStatus(bool news)
{
    // A copy's outcome is told as it comes up; the lines while it runs, and a status from
    // before the preview showed, only show.
    const std::optional<QString> &status = m_browser.copyStatus();
    // While a copy runs, or for a status older than the preview, the silent line shows. A finished
    // copy that copyChanged reports goes to the announced line.
    const bool outcome = news && status && !m_browser.isCopying();
    QWidget *line = outcome ? static_cast<QWidget *>(m_copyOutcome) : m_copyProgress;
    // Worked out before the lines change: once shown, the line is no longer hidden and would not
    // be scrolled to. New text in a line that already shows does not move the column.
    const bool appears = status && line->isHidden();
    m_copyProgress->setText(outcome ? QString() : status.value_or(QString()));
    m_copyProgress->setVisible(status && !outcome);
    // Another outcome in place of the one showing is news of its own.
    if (outcome && m_copyOutcome->text() != *status)
        m_copyOutcome->hide();
    m_copyOutcome->showText(outcome ? status : std::nullopt);
    // Under the restore button, the line may lie below the column's visible part.
    if (appears)
        ScrollArea::reveal(*line);
}

void SongPreview::pressRestore()
{
    // The restore button stays enabled during a copy, so a press made then has to be turned away
    // here.
    if (!m_shownTarget || m_browser.isCopying())
        return;
    // Holds the card named in the question. If another card becomes the first while the dialog is
    // open, the copy still goes to the one the user agreed to.
    m_restoreTarget = m_shownTarget;
    delete m_confirm;
    auto *asked = new M8ConfirmDialog(
        confirmTitle(m_node.name, nameOf(m_restoreTarget)),
        QStringLiteral("This will copy the song file to the M8's SD card. Existing files with "
                       "the same name will be overwritten."),
        QStringLiteral("Restore"), QStringLiteral("Cancel"), this);
    m_confirm = asked;
    // Hidden at once but deleted later, since this runs inside one of the dialog's own signals.
    const auto close = [asked] {
        asked->hide();
        asked->deleteLater();
    };
    connect(asked, &M8ConfirmDialog::confirmed, this, [this, close] {
        close();
        // nameOf gives a name whenever it is given a card, so the dereference holds after the
        // check. The name is asked for again here, so one changed while the dialog was open is the
        // one passed on.
        if (m_restoreTarget)
            m_browser.copySelectionToCard(m_node, *m_restoreTarget, *nameOf(m_restoreTarget));
    });
    connect(asked, &M8ConfirmDialog::cancelled, this, close);
    asked->open();
}

void SongPreview::openSample(int row)
{
    const std::optional<QString> &file = m_samples.at(row).file;
    if (!file)
        return;
    const QFileInfo info(*file);
    // Built by hand, since a sample carries a path but no node. A file that has vanished opens
    // with size 0.
    FileNode opened;
    opened.url = *file;
    opened.name = info.fileName();
    opened.isDirectory = false;
    opened.fileSize = info.exists() ? info.size() : 0;
    m_session.setPreviewOverride(opened);
}

void SongPreview::auditionSample(int row)
{
    const std::optional<QString> &file = m_samples.at(row).file;
    if (!file)
        return;
    // Focus comes first: taking it may move the cursor to the first playable sample, and
    // auditionRow then acts on the row that was clicked.
    m_list->setFocus(Qt::OtherFocusReason);
    m_session.audition().auditionRow(*file);
}

QStringList SongPreview::playableSampleURLs() const
{
    // Kept in row order for stepAudition. Rows without a file are left out: with files in rows 0,
    // 2 and 3 the list has three entries, and the keys never land on row 1.
    QStringList urls;
    for (const Sample &sample : m_samples) {
        if (sample.file)
            urls.append(*sample.file);
    }
    return urls;
}

bool SongPreview::handleKeyPress(int step)
{
    const QStringList playable = playableSampleURLs();
    // With nothing to step through, the arrow key is left to the list's parent.
    if (playable.isEmpty())
        return false;
    m_session.audition().stepAudition(step, playable);
    return true;
}

bool SongPreview::handleSpace()
{
    // The file at the cursor comes first; the first playable sample is the fallback for when there
    // is no cursor.
    if (const std::optional<QString> &cursor = m_session.audition().auditionURL()) {
        m_session.audition().auditionRow(*cursor);
        return true;
    }
    const QStringList playable = playableSampleURLs();
    if (playable.isEmpty())
        return false;
    m_session.audition().auditionRow(playable.first());
    return true;
}

bool SongPreview::handleEscape()
{
    return m_session.audition().endAudition();
}

void SongPreview::handleFocusIn()
{
    const QStringList playable = playableSampleURLs();
    const std::optional<QString> &cursor = m_session.audition().auditionURL();
    // A cursor on one of these samples is kept, so coming back to the list goes on from there. A
    // cursor from elsewhere, or none, gives way to the first playable sample.
    if (!playable.isEmpty() && !(cursor && playable.contains(*cursor))) {
        // The new cursor sets off refreshMarks, and this flag keeps it from telling the row a
        // second time, as the list's own focus already tells it. The flag falls back when the
        // block ends.
        const QScopedValueRollback entering(m_enteringList, true);
        m_session.audition().setAuditionURL(playable.first());
    }
}

QString SongPreview::fact(const QString &label) const
{
    // Looked up by the label that buildBody gave, such as "BPM"; an unknown label gives an empty
    // text.
    for (const M8StatRow *row : m_facts) {
        if (row->label() == label)
            return row->value();
    }
    return {};
}

QString SongPreview::metadataError() const
{
    // isVisibleTo asks whether the line would show along with the preview, so the answer holds
    // even while the preview itself is not on screen.
    return m_metadataError->isVisibleTo(this) ? m_metadataError->line()->text() : QString();
}

QString SongPreview::sampleCount() const
{
    return m_sampleSection->isVisibleTo(this) ? m_sampleCount->text() : QString();
}

bool SongPreview::scrollsSamples() const
{
    return m_listScroll != nullptr;
}

bool SongPreview::isRowAtCursor(int row) const
{
    // Like the row accessors after it, this needs an index from 0 to one below the number of
    // samples.
    return m_rows.at(row).bar->isLit();
}

QAbstractButton *SongPreview::rowButton(int row) const
{
    return m_rows.at(row).button;
}

M8IconButton *SongPreview::rowAuditionButton(int row) const
{
    // Null when the row's sample has no file.
    return m_rows.at(row).audition;
}

QString SongPreview::rowMark(int row) const
{
    return m_rows.at(row).mark->text();
}

QWidget *SongPreview::copyProgressLine() const
{
    return m_copyProgress;
}

QString SongPreview::copyStatus() const
{
    // At most one of the two lines shows at a time, so an empty result means that there is no
    // status to read.
    if (m_copyOutcome->isVisibleTo(this))
        return m_copyOutcome->line()->text();
    return m_copyProgress->isVisibleTo(this) ? m_copyProgress->text() : QString();
}

void SongPreview::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themePalette().bg1);
}

} // namespace quillo
