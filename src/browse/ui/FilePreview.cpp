/*
 * Shows a file's name and facts in a scrolled column, or a centred placeholder when there is no
 * file to show. The FilePreview constructor builds the widgets once from its own copy of the node;
 * refreshFacts then fills the three fact rows, at the end of construction and again on each show.
 * The name is wrapped by one shared routine for measuring, painting and reading back, so the three
 * agree at the same width. Fonts and colours are fetched from the current theme when needed rather
 * than stored.
 */
#include "browse/ui/FilePreview.h"

#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/SaveACopyRow.h"
#include "chip/ArchiveStore.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8StatRow.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr int kNameLines = 2;

QFont previewNameFont()
{
    const M8Theme::Typography &type = Theme::current().m8Typography();
    return type.monoFont(M8Theme::baseSize(M8Theme::TextRole::title), QFont::ExtraBold);
}

// The file name on the panel, in the accent text colour.
class PreviewNameText : public QWidget
{
public:
    explicit PreviewNameText(QString text) : m_text(std::move(text))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A theme may bring a font of another height, so the layout has to ask for the size again.
        connect(&Theme::current(), &Theme::changed, this, [this] { updateGeometry(); });
    }

    QStringList shownLines() const
    {
        return WrappedText::linesCutInTheMiddle(m_text, previewNameFont(), width(), kNameLines);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // At least one line is counted, so an empty name still keeps the panel one line high. The
        // height is rounded up so that the last line is not clipped: two lines of 20.4 give 40.8
        // and so 41.
        const qsizetype count = std::max<qsizetype>(
            1,
            WrappedText::linesCutInTheMiddle(m_text, previewNameFont(), width, kNameLines).size());
        return int(std::ceil(double(count) * QFontMetricsF(previewNameFont()).height()));
    }
    QSize sizeHint() const override { return {100, heightForWidth(100)}; }
    QSize minimumSizeHint() const override { return {10, heightForWidth(10)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont font = previewNameFont();
        painter.setFont(font);
        painter.setPen(Theme::current().m8AccentText());
        const QFontMetricsF metrics(font);
        // drawText takes the baseline, not the top, so the first line starts one ascent down and
        // each further line one font height lower.
        double y = metrics.ascent();
        for (const QString &line : shownLines()) {
            painter.drawText(QPointF(0, y), line);
            y += metrics.height();
        }
    }

private:
    QString m_text;
};

QFont emptyNoteFont()
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::hero, QFont::ExtraBold);
}

QColor emptyNoteColour()
{
    QColor ink = Theme::current().m8Palette().ink3;
    // Scales the alpha the theme already gives: an opaque ink ends at 0.4, one at 0.5 ends at 0.2.
    ink.setAlphaF(ink.alphaF() * 0.4F);
    return ink;
}

} // namespace

QString FilePreview::kindText(const QString &fileName)
{
    if (opensAsFolder(fileName)) {
        // Among the extensions that open as folders, a badge other than ZIP or LHA counts as a
        // disk image.
        const QString badge = EditStagingService::archiveBadge(fileName);
        if (badge == u"ZIP")
            return QStringLiteral("ZIP ARCHIVE");
        if (badge == u"LHA")
            return QStringLiteral("LHA ARCHIVE");
        return QStringLiteral("AMIGA DISK");
    }
    const QString extension = BrowseNodeKind::lowerExtension(fileName);
    return extension.isEmpty() ? QStringLiteral("FILE") : extension.toUpper();
}

bool FilePreview::opensAsFolder(const QString &fileName)
{
    return archiveExtensions().contains(BrowseNodeKind::lowerExtension(fileName));
}

QString FilePreview::fileModifiedText(const QString &path)
{
    const QFileInfo info(path);
    // A missing file yields an invalid date, so it ends in the same dash as a date that cannot be
    // read.
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    return modified.isValid() ? abbreviatedDateText(modified) : QStringLiteral("—");
}

FilePreview::FilePreview(FileNode node, BrowseSessionViewModel &session, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_session(session)
{
    QVBoxLayout *column = ScrollArea::scrolledColumn(*this, new QWidget, 16, 14);
    // Relies on scrolledColumn having put a QScrollArea directly under this widget; the search
    // does not look any deeper.
    findChild<QScrollArea *>({}, Qt::FindDirectChildrenOnly)
        ->setAccessibleName(QStringLiteral("Preview"));

    column->addWidget(new M8Label(QStringLiteral("File"), true));

    auto *lcd = new M8LCDPanel;
    lcd->setPadding(12);
    lcd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *name = new PreviewNameText(m_node.name);
    m_name = name;
    lcd->setContent(name);
    column->addWidget(lcd);

    auto *facts = new QVBoxLayout;
    facts->setSpacing(6);
    // refreshFacts fills these rows by position, so the order here and the indexes there must
    // change together.
    for (const char *label : {"KIND", "SIZE", "MODIFIED"}) {
        m_facts.append(new M8StatRow(QString::fromLatin1(label)));
        facts->addWidget(m_facts.last());
    }
    column->addLayout(facts);

    if (opensAsFolder(m_node.name)) {
        m_open = new M8GhostButton(QStringLiteral("OPEN"), {}, M8ButtonSize::md);
        m_open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_open, &M8GhostButton::clicked, this, [this] { m_session.openItem(m_node); });
        column->addWidget(m_open);
    }

    m_save = new SaveACopyRow(m_node, session.saveACopy());
    column->addWidget(m_save);
    column->addStretch();
    // Filling the facts now lets fact() answer before the preview is first shown.
    refreshFacts();
}

QString FilePreview::fact(const QString &label) const
{
    // Labels are compared exactly, case included: "SIZE" finds a row, "Size" gives an empty text.
    for (const M8StatRow *row : m_facts)
        if (row->label() == label)
            return row->value();
    return {};
}

QString FilePreview::shownName() const
{
    // The cast holds because the constructor stores nothing but a PreviewNameText in m_name; that
    // type is local to this file, so the member is a plain QWidget. The lines depend on the
    // widget's present width and may change after a resize.
    return static_cast<const PreviewNameText *>(m_name)->shownLines().join(u'\n');
}

void FilePreview::refreshFacts()
{
    m_facts[0]->setValue(kindText(m_node.name));
    m_facts[1]->setValue(fileSizeText(m_node.fileSize));
    m_facts[2]->setValue(fileModifiedText(m_node.url));
}

void FilePreview::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg1);
}

void FilePreview::showEvent(QShowEvent *event)
{
    // The date is the file system's now, not the listing's.
    refreshFacts();
    QWidget::showEvent(event);
}

EmptyPreview::EmptyPreview(QWidget *parent) : QWidget(parent)
{
    m_note = new LineText(QStringLiteral("♪"), {emptyNoteFont, emptyNoteColour});
    m_title = new LineText(QStringLiteral("SELECT A FILE"),
                           {&EmptyPreview::titleFont, &EmptyPreview::titleInk});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Equal stretches above and below keep the two texts in the middle of the height.
    column->addStretch();
    column->addWidget(m_note, 0, Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addStretch();
    // The background colour is read while painting, so a repaint is enough to pick up a new theme.
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QFont EmptyPreview::titleFont()
{
    QFont font = Theme::current().m8Typography().font(M8Theme::TextRole::small, QFont::Bold);
    // Absolute spacing adds 1.2 pixels between letters whatever the font size, where percentage
    // spacing would scale with it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QColor EmptyPreview::titleInk()
{
    return Theme::current().m8Palette().ink3;
}

void EmptyPreview::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg1);
}

} // namespace quillo
