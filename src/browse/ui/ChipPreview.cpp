/*
 * Lays out the page the chip previews share and drives their loading. The constructor builds the
 * widgets once; no read starts before the preview is shown. A load then empties the stored facts
 * and error, draws the pending state and lets the subclass start its reads. Each result goes into
 * stored state first and reaches the screen through refresh(), which redraws the error line and
 * the facts together. The stop source m_load stands for the current load and is replaced, not
 * reused, for the next one.
 */
#include "browse/ui/ChipPreview.h"

#include "browse/BrowseNodeKind.h"
#include "browse/ui/ChipControls.h"
#include "browse/ui/ChipPreviewTitle.h"
#include "browse/ui/ModulePreview.h"
#include "browse/ui/SIDPreview.h"
#include "browse/ui/SaveACopyRow.h"
#include "browse/ui/TFMXPreview.h"
#include "core/FileSizeText.h"
#include "design/Theme.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8StatRow.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"

#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillo {

namespace {

// The scrolled page: the column on bg1.
class Page : public QWidget
{
protected:
    // The colour is looked up at each paint, so a repaint after a theme change picks up the new
    // background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg1);
    }
};

} // namespace

const QString ChipPreview::kPending = QStringLiteral("…");
const QString ChipPreview::kUnreadable = QStringLiteral("UNREADABLE");

// The lambdas that need the service hold their own copy of it, so they can run on a worker after
// the argument is gone. The other two call static functions and capture nothing.
ChipPreviewReaders ChipPreviewReaders::of(ChipTuneService service)
{
    return {
        .moduleInfo = [service](const QString &path) { return service.moduleInfo(path); },
        .loadSIDTune = [](const QString &path) { return ChipTuneService::loadSIDTune(path); },
        .tfmxInfo = [service](const QString &songPath) { return service.tfmxInfo(songPath); },
        .tfmxSamplesFile =
            [](const QString &songPath) { return ChipTuneService::tfmxSamplesFile(songPath); },
    };
}

// The load is left to showEvent(): startLoad() and showFacts() are pure virtual here, and the
// subclass is not constructed yet.
ChipPreview::ChipPreview(const QString &caption, const QStringList &factLabels, FileNode node,
                         BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
                         BrowseChipPreviews::OpenInEditor openInEditor, ChipPreviewReaders readers,
                         QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_chip(chip), m_session(chip.session()),
      m_readers(std::move(readers))
{
    m_column = ScrollArea::scrolledColumn(*this, new Page, 16, 14);
    // scrolledColumn() must leave the scroll area as a direct child of this widget, as the search
    // goes no deeper and its result is used at once.
    findChild<QScrollArea *>({}, Qt::FindDirectChildrenOnly)
        ->setAccessibleName(QStringLiteral("Preview"));

    m_label = new M8Label(caption, true);
    m_column->addWidget(m_label);

    auto *lcd = new M8LCDPanel;
    lcd->setPadding(12);
    lcd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *titles = new QWidget;
    m_titleColumn = new QVBoxLayout(titles);
    m_titleColumn->setContentsMargins(0, 0, 0, 0);
    m_titleColumn->setSpacing(4);
    m_title = new ChipPreviewTitle(m_node.name);
    m_titleColumn->addWidget(m_title);
    lcd->setContent(titles);
    m_column->addWidget(lcd);

    m_controls = new ChipControls(m_node, chip, std::move(backupSet), std::move(openInEditor));
    m_column->addWidget(m_controls);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    for (const QString &label : factLabels) {
        auto *row = new M8StatRow(label, kPending);
        m_rows.append(row);
        rows->addWidget(row);
    }
    // The size comes with the node and needs no read, so this row starts with its value instead of
    // the pending mark.
    auto *size = new M8StatRow(QStringLiteral("Size"), fileSizeText(m_node.fileSize));
    m_rows.append(size);
    rows->addWidget(size);
    m_column->addLayout(rows);

    // Font and colour are given as functions that ask the current theme when called, not as values
    // fixed at construction.
    m_error = new M8AnnouncedLine<WrappedText>(
        new WrappedText({}, {[] {
                                 return Theme::current().m8Typography().font(
                                     M8Theme::TextRole::small, QFont::Normal);
                             },
                             [] { return Theme::current().m8Palette().err; }}));
    m_column->addWidget(m_error);

    m_saveRow = new SaveACopyRow(m_node, m_session.saveACopy());
    m_column->addWidget(m_saveRow);
    m_column->addStretch(1);
}

ChipPreview::~ChipPreview() = default;

ChipPreview *ChipPreview::make(const FileNode &node, BrowseChipPreviews &chip,
                               std::optional<BackupSet> backupSet,
                               BrowseChipPreviews::OpenInEditor openInEditor,
                               ChipPreviewReaders readers)
{
    // Tested before the name, because a folder called "tunes.sid" would otherwise pass as a tune.
    if (node.isDirectory)
        return nullptr;
    if (BrowseNodeKind::lowerExtension(node.name) == u"sid")
        return new SIDPreview(node, chip, std::move(backupSet), std::move(openInEditor),
                              std::move(readers));
    if (ChipTuneService::isTFMXName(node.name))
        return new TFMXPreview(node, chip, std::move(backupSet), std::move(openInEditor),
                               std::move(readers));
    if (ChipTuneService::moduleFormat(node.name))
        return new ModulePreview(node, chip, std::move(backupSet), std::move(openInEditor),
                                 std::move(readers));
    return nullptr;
}

QString ChipPreview::factValue(const QString &label) const
{
    for (const M8StatRow *row : m_rows)
        if (row->label() == label)
            return row->value();
    return {};
}

void ChipPreview::setTitle(const QString &title)
{
    m_title->setText(title);
}

// Relies on m_loadError being set before the facts are shown, which takeError() followed by
// refresh() ensures. After a failure a row passed "…" shows "UNREADABLE", while a fact that
// another read did deliver keeps its value.
void ChipPreview::setFactValue(const QString &label, const QString &value)
{
    // A fact the failed load never read is not still loading.
    const QString &shown = m_loadError && value == kPending ? kUnreadable : value;
    for (M8StatRow *row : std::as_const(m_rows))
        if (row->label() == label)
            row->setValue(shown);
}

void ChipPreview::addAfterErrorLine(QWidget *widget)
{
    // Inserting at the save row's index keeps call order: adding A and then B gives A, B, save
    // row. It also makes the widget a sibling of that row, which stackUnder() requires.
    m_column->insertWidget(m_column->indexOf(m_saveRow), widget, 0, Qt::AlignLeft);
    // Before the row in the widget tree as well, so that Tab reaches it first.
    widget->stackUnder(m_saveRow);
}

void ChipPreview::refresh()
{
    // A kept failure comes back with the key it was first given, so the line can tell an outcome
    // already announced from a new one.
    m_error->setOutcomeKey(m_loadErrorKey);
    m_error->showText(m_loadError);
    showFacts();
}

// The class name is that of the runtime type, so different kinds of preview keep separate results
// for one file. The index counts reads in the order they start, so startLoad() must start them in
// the same order each time or a kept value would go to the wrong read. A changed size or date
// makes a new key and so a fresh read; a missing date leaves the last part empty.
QString ChipPreview::readKey(int index) const
{
    return QString::fromLatin1(metaObject()->className()) + u'\n' + QString::number(index) + u'\n' +
           m_node.url + u'\n' + QString::number(m_node.fileSize) + u'\n' +
           (m_node.modified ? QString::number(m_node.modified->toMSecsSinceEpoch()) : QString());
}

void ChipPreview::takeError(const QString &text, const QString &outcomeKey)
{
    m_loadError = text;
    m_loadErrorKey = outcomeKey;
}

void ChipPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar shows the preview again without a new load.
    if (!event->spontaneous())
        restartLoad();
}

void ChipPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, such as minimising the window, lets the load run on, since the matching
    // show starts no new one. Before the first load m_load has no stop state and the request does
    // nothing.
    if (!event->spontaneous())
        m_load.request_stop();
}

// The old load is stopped before its source is replaced, and a new source is needed because a
// requested stop cannot be withdrawn. The read count returns to 0 so that the keys match those of
// earlier loads. refresh() comes before startLoad() to draw the pending state, which kept reads
// then overwrite at once.
void ChipPreview::restartLoad()
{
    m_load.request_stop();
    m_load = std::stop_source();
    m_reads = 0;
    clearFacts();
    m_loadError.reset();
    m_loadErrorKey.clear();
    refresh();
    startLoad();
}

} // namespace quillo
