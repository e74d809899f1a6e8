/*
 * Shows the open-source components as a list of cards and the license text of one component in
 * place of that list. A stacked widget holds both pages: showList() rebuilds the cards and shows
 * page 0, read() loads a license and shows page 1, and m_reading tells which of the two is up. The
 * cards take their label colors from the theme when built, so a theme change rebuilds them while
 * the list is showing. Each card is laid out by TextAndButtons, which moves the buttons below the
 * text when they do not fit beside the heading.
 */
#include "app/OpenSourceNoticesSheet.h"

#include "app/BugReport.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8Label.h"
#include "design/components/ScrollArea.h"
#include "platform/FileManager.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

namespace quillo {

namespace {

const QString kIntro =
    QStringLiteral("Quillo uses these open-source parts. Their licenses are installed with it.");
const QString kTrademark =
    QStringLiteral("Dirtywave and M8 are trademarks of Dirtywave. Quillo is an independent app "
                   "and is not affiliated with, endorsed or sponsored by Dirtywave.");
const QString kMakerNotice = QStringLiteral("Quillo is open source.");
// Takes the place of the license text in the reader, so a failure is shown where the text would
// have been.
const QString kCouldNotRead = QStringLiteral("The license file could not be read.");

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    // The name is what the "#rule" selector in applyTheme() matches; without it the line gets no
    // theme color.
    line->setObjectName(QStringLiteral("rule"));
    line->setFixedHeight(1);
    return line;
}

// A card's text column with its buttons on the right at their natural size; when the width
// cannot hold the heading and the buttons side by side, the buttons go on a line below the text.
class TextAndButtons : public QLayout
{
public:
    // The order matters: the text becomes item 0 and the buttons item 1, and the code below reads
    // them by these indexes. The heading is a row inside the text column and is passed only to be
    // measured, so it is not added as an item.
    TextAndButtons(QWidget *parent, QLayout *text, QLayout *heading, QLayout *buttons)
        : QLayout(parent), m_heading(heading)
    {
        for (QLayout *part : {text, buttons}) {
            addChildLayout(part);
            m_items.append(part);
        }
    }
    // QLayout leaves its items to the subclass, so they are deleted here.
    ~TextAndButtons() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's loops over a layout learn
    // that they are at the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // Makes the parent layout ask heightForWidth(), since the height depends on whether the
    // buttons fit beside the text and on how the text wraps.
    bool hasHeightForWidth() const override { return true; }

    // The preferred size is the side-by-side arrangement, with the whole text column at its
    // natural width.
    QSize sizeHint() const override
    {
        const QSize text = m_items[0]->sizeHint();
        const QSize buttons = m_items[1]->sizeHint();
        return grow(QSize(text.width() + gap() + buttons.width(),
                          std::max(text.height(), buttons.height())));
    }
    // The smallest size is the stacked arrangement: a text of 200 by 40 and buttons of 180 by 24
    // with a gap of 6 need 200 by 70 before margins. The buttons count with their size hint
    // because they are not squeezed.
    QSize minimumSize() const override
    {
        const QSize text = m_items[0]->minimumSize();
        const QSize buttons = m_items[1]->sizeHint();
        return grow(QSize(std::max(text.width(), buttons.width()),
                          text.height() + gap() + buttons.height()));
    }
    // A dry run of arrange() on the width inside the margins. With side margins of 12, a width of
    // 300 leaves 276 for the parts, and the top and bottom margins are added to the result.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
    }
    void setGeometry(const QRect &rect) override
    {
        // The base class stores the rectangle that contentsRect() reads on the next line, so it
        // has to be called first.
        QLayout::setGeometry(rect);
        arrange(contentsRect(), true);
    }

private:
    // spacing() can be negative when neither the layout nor the style sets one, which would make
    // the parts overlap.
    int gap() const { return std::max(spacing(), 0); }
    QSize grow(QSize size) const
    {
        const QMargins m = contentsMargins();
        return size.grownBy(m);
    }
    // Measures the heading, not the whole text column, so a long note wraps instead of pushing the
    // buttons down. A heading of 220, a gap of 6 and buttons of 180 stay on one line at a width of
    // 406 and are split at 405. A card without buttons counts as fitting.
    bool buttonsBeside(int width) const
    {
        const int buttons = m_items[1]->sizeHint().width();
        return buttons == 0 || m_heading->sizeHint().width() + gap() + buttons <= width;
    }
    // Places the parts in `area` when `place`; returns the height they take.
    int arrange(const QRect &area, bool place) const
    {
        // Measuring and placing share this code, so the height reported for a width and the final
        // positions come from the same choice of arrangement.
        QLayoutItem *text = m_items[0];
        QLayoutItem *buttons = m_items[1];
        const QSize hint = buttons->sizeHint();
        if (buttonsBeside(area.width())) {
            // With 400 available, buttons of 120 and a gap of 6 leave 274 for the text; without
            // buttons no gap is taken off and the text gets all 400.
            const int textWidth = area.width() - (hint.width() > 0 ? hint.width() + gap() : 0);
            const int height = std::max(text->heightForWidth(textWidth), hint.height());
            if (place) {
                text->setGeometry(QRect(area.x(), area.y(), textWidth, area.height()));
                // QRect::right() is the last pixel inside the rectangle, hence the + 1. For x 12
                // and width 400 it is 411, so buttons of 120 start at 292 and end flush with the
                // area. They are centered vertically on the height the card was given.
                buttons->setGeometry(QRect(area.right() + 1 - hint.width(),
                                           area.y() + (area.height() - hint.height()) / 2,
                                           hint.width(), hint.height()));
            }
            return height;
        }
        const int textHeight = text->heightForWidth(area.width());
        if (place) {
            // Stacked, the text gets the full width, and the buttons start at the left edge one
            // gap below it.
            text->setGeometry(QRect(area.x(), area.y(), area.width(), textHeight));
            buttons->setGeometry(
                QRect(area.x(), area.y() + textHeight + gap(), hint.width(), hint.height()));
        }
        return textHeight + gap() + hint.height();
    }

    // Not owned here: it belongs to the text column, which is item 0.
    QLayout *m_heading;
    QList<QLayoutItem *> m_items;
};

} // namespace

// The usual way in, with the installed notices; the other constructor takes any folder and
// component list.
OpenSourceNoticesSheet::OpenSourceNoticesSheet(QWidget *parent)
    : OpenSourceNoticesSheet(ThirdPartyNotices::folder(), ThirdPartyNotices::components(), parent)
{}

// The initializer list builds m_listLayout on m_list, so the class has to declare m_list before
// m_listLayout. The widgets made here have no parent yet and get one when they are added to a
// layout or to the stack below.
OpenSourceNoticesSheet::OpenSourceNoticesSheet(std::optional<QString> root,
                                               QList<ThirdPartyNotices::Component> components,
                                               QWidget *parent)
    : QDialog(parent), reveal([](const QString &path, std::function<void()> unavailable) {
          revealInFolder(path, std::move(unavailable));
      }),
      openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_root(std::move(root)), m_components(std::move(components)),
      m_licensePage(BugReport::licensePageAddress()),
      m_back(new M8IconButton(QStringLiteral("chevron.left"), QStringLiteral("Back to the list"))),
      m_title(new M8Label(QStringLiteral("OPEN SOURCE & LICENSES"), true)),
      m_done(new M8GhostButton(QStringLiteral("Done"), {}, M8ButtonSize::sm)),
      m_middle(new QStackedWidget), m_list(new QWidget), m_listLayout(new QVBoxLayout(m_list)),
      m_reader(new QPlainTextEdit),
      m_pageButton(new M8AccentButton({}, QStringLiteral("arrow.up.right"))),
      m_makerNotice(new QLabel(kMakerNotice)), m_trademark(wrappedLabel(kTrademark, nullptr)),
      m_revealFailure(new M8AnnouncedLine<LineText>(new LineText(
          {}, {[] { return Theme::current().m8Typography().monoFont(10, QFont::Normal); },
               [] { return Theme::current().m8Palette().err; }, Qt::ElideMiddle})))
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowTitle(QStringLiteral("Open Source & Licenses"));
    // Blocks the parent window while the sheet is open, not the whole application.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 520);
    resize(640, 600);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *header = new QWidget(this);
    // Header and footer share this name, so the one "#band" rule in applyTheme() colors both.
    header->setObjectName(QStringLiteral("band"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->addWidget(m_back, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_title, 0, Qt::AlignVCenter);
    headerRow->addStretch();
    headerRow->addWidget(m_done);
    page->addWidget(header);
    page->addWidget(rule(this));

    auto *listScroll = new ScrollArea;
    // Lets the list follow the width of the viewport, so labels wrap and cards rearrange instead
    // of scrolling sideways.
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the width for the cards the same whether or not the list
    // overflows.
    listScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listScroll->setWidget(m_list);
    holdControlsOnly(*listScroll);
    m_list->setObjectName(QStringLiteral("list"));
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(10);
    // The order of the two addWidget() calls on m_middle fixes the page numbers: the list is 0 for
    // showList(), the reader 1 for read().
    m_middle->addWidget(listScroll);
    m_reader->setReadOnly(true);
    // Must follow setReadOnly(), which resets the interaction flags itself. The keyboard flag lets
    // the text be selected without a mouse.
    m_reader->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_reader->setObjectName(QStringLiteral("reader"));
    m_reader->document()->setDocumentMargin(12);
    m_reader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_reader->setAccessibleName(QStringLiteral("License"));
    m_middle->addWidget(m_reader);
    // The only part with a stretch factor, so extra height goes to the list or the reader, not to
    // the bands.
    page->addWidget(m_middle, 1);
    page->addWidget(rule(this));

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("band"));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 10, 16, 12);
    footerColumn->setSpacing(8);
    // A reveal that nothing could open, told as it comes; the focus stays on its button.
    footerColumn->addWidget(m_revealFailure);
    auto *footerRow = new QHBoxLayout;
    footerRow->addWidget(m_pageButton);
    footerRow->addStretch();
    footerRow->addWidget(m_makerNotice);
    footerColumn->addLayout(footerRow);
    footerColumn->addWidget(m_trademark);
    page->addWidget(footer);

    connect(m_back, &M8IconButton::clicked, this, &OpenSourceNoticesSheet::showList);
    connect(m_done, &M8GhostButton::clicked, this, &QDialog::reject);
    connect(m_pageButton, &M8AccentButton::clicked, this, [this] {
        // Checked at the click: an address that is empty, malformed or without a scheme opens
        // nothing.
        const QUrl url(m_licensePage, QUrl::StrictMode);
        if (!m_licensePage.isEmpty() && url.isValid() && !url.scheme().isEmpty())
            openUrl(url);
    });
    // The list is left alone while a license is being read, because showList() rebuilds it on the
    // way back; the reader itself gets its colors from applyTheme().
    connect(&Theme::current(), &Theme::changed, this, [this] {
        applyTheme();
        if (!m_reading)
            buildList();
    });
    // The address is already in the member; this call sets the button's title and hides it if the
    // address is empty.
    setLicensePage(m_licensePage);
    applyTheme();
    showList();
}

void OpenSourceNoticesSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Opens on its first control, not on whatever the focus chain met first.
    if (!focusWidget())
        KeyboardFocus::moveInto(*this);
}

bool OpenSourceNoticesSheet::focusNextPrevChild(bool next)
{
    // Qt calls this for Tab and Shift+Tab, with `next` false for the latter, so both follow the
    // order of KeyboardFocus.
    return KeyboardFocus::focusNext(*this, next);
}

void OpenSourceNoticesSheet::setLicensePage(const QString &address)
{
    m_licensePage = address;
    m_pageButton->setTitle(addressTitle(address));
    m_pageButton->setVisible(!address.isEmpty());
}

QString OpenSourceNoticesSheet::addressTitle(const QString &address)
{
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    return scheme < 0 ? address : address.mid(scheme + 3);
}

// Does not report failure separately: the returned string is either the license or the message to
// show in its place.
QString OpenSourceNoticesSheet::licenseText(const QUrl &file)
{
    QFile source(file.toLocalFile());
    if (!source.open(QIODevice::ReadOnly))
        return kCouldNotRead;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when its result is converted to QString, so the text must be
    // stored in one before hasError() is asked. A single invalid UTF-8 sequence replaces the whole
    // text with the message.
    const QString text = decoder(source.readAll());
    return decoder.hasError() ? kCouldNotRead : text;
}

QString OpenSourceNoticesSheet::missingLine(const QStringList &missing)
{
    // An empty result tells makeCard() to leave the line out.
    if (missing.isEmpty())
        return {};
    QStringList names;
    // Only the last path segment is named: "a/LICENSE" and "b/README" give "Missing from this
    // build: LICENSE, README".
    for (const QString &path : missing)
        names += path.section(u'/', -1);
    return QStringLiteral("Missing from this build: ") + names.join(QStringLiteral(", "));
}

QString OpenSourceNoticesSheet::revealFailureText() const
{
    // isVisibleTo() ignores whether the sheet itself is on screen, so the text can be read before
    // the sheet is shown.
    return m_revealFailure->isVisibleTo(this) ? m_revealFailure->line()->text() : QString();
}

void OpenSourceNoticesSheet::revealFile(const QString &path)
{
    // Cleared first: a new try that fails anew is told anew.
    m_revealFailure->showText(std::nullopt);
    // The failure may be reported after the sheet has been closed and deleted, hence the QPointer
    // and the copied path.
    reveal(path, [sheet = QPointer<OpenSourceNoticesSheet>(this), path] {
        if (sheet)
            sheet->m_revealFailure->showText(noFileManagerText(path));
    });
}

QString OpenSourceNoticesSheet::headerTitle() const
{
    return m_title->caption();
}

bool OpenSourceNoticesSheet::backButtonShown() const
{
    // isHidden() reflects the explicit show() and hide() calls, whereas isVisible() would be false
    // for as long as the sheet is not on screen.
    return !m_back->isHidden();
}

void OpenSourceNoticesSheet::showList()
{
    // Cleared first, so a theme change from now on rebuilds the list again.
    m_reading.reset();
    m_back->hide();
    m_title->setCaption(QStringLiteral("OPEN SOURCE & LICENSES"));
    buildList();
    m_middle->setCurrentIndex(0);
}

void OpenSourceNoticesSheet::read(const ThirdPartyNotices::Entry &entry)
{
    // Without a license file the sheet stays on the page it is showing.
    if (!entry.licenseURL)
        return;
    // From here on a theme change leaves the cards alone.
    m_reading = entry;
    m_back->show();
    m_title->setCaption(entry.component.name + QStringLiteral(" \u00B7 LICENSE"));
    // Set as plain text, so angle brackets in a license appear as written and are not taken for
    // markup.
    m_reader->setPlainText(licenseText(*entry.licenseURL));
    m_reader->setAccessibleName(entry.component.name + QStringLiteral(" License"));
    m_middle->setCurrentIndex(1);
}

void OpenSourceNoticesSheet::buildList()
{
    // Resolved afresh on each build: files may have come or gone.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the widget is released separately.
        // The stretch at the end has no widget. deleteLater() lets a handler still running in an
        // old card finish.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Emptied together with the layout, so it does not keep cards that are about to be deleted.
    m_cards.clear();
    const M8Theme::Typography &type = Theme::current().m8Typography();
    const M8Theme::Palette &p = Theme::current().m8Palette();
    QLabel *intro = wrappedLabel(kIntro, m_list);
    intro->setFont(type.bodyFont());
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink1.name()));
    m_listLayout->addWidget(intro);
    for (const ThirdPartyNotices::Entry &entry : ThirdPartyNotices::entries(m_components, m_root)) {
        QWidget *card = makeCard(entry);
        m_cards += card;
        m_listLayout->addWidget(card);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its cards
    // apart.
    m_listLayout->addStretch();
}

// Builds the text column and the button row first and joins them in a TextAndButtons at the end;
// the optional lines and buttons are left out when the entry has nothing for them.
QWidget *OpenSourceNoticesSheet::makeCard(const ThirdPartyNotices::Entry &entry)
{
    const M8Theme::Typography &type = Theme::current().m8Typography();
    const M8Theme::Palette &p = Theme::current().m8Palette();
    auto *card = new QFrame(m_list);
    card->setObjectName(QStringLiteral("card"));
    card->setAccessibleName(entry.component.name);
    // Has no parent yet; TextAndButtons adopts it, and the button row, below.
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    // The name gives way (with an ellipsis) before the buttons do.
    auto *name =
        new LineText(entry.component.name,
                     {[] { return Theme::current().m8Typography().monoFont(12, QFont::Bold); },
                      [] { return Theme::current().m8Palette().ink0; }, Qt::ElideRight},
                     card);
    titleRow->addWidget(name);
    titleRow->addWidget(new M8Badge(entry.component.license, M8Tone::neutral, true, card));
    titleRow->addStretch();
    column->addLayout(titleRow);
    if (entry.component.note) {
        QLabel *note = wrappedLabel(*entry.component.note, card);
        note->setObjectName(QStringLiteral("note"));
        note->setFont(type.font(M8Theme::TextRole::small, QFont::Normal));
        // A fixed color, unlike the name above, which looks its color up through a function; this
        // is why a theme change has to rebuild the cards.
        note->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink2.name()));
        column->addWidget(note);
    }
    if (const QString missing = missingLine(entry.missing); !missing.isEmpty()) {
        QLabel *line = wrappedLabel(missing, card);
        line->setObjectName(QStringLiteral("missing"));
        line->setFont(type.monoFont(10, QFont::Normal));
        line->setStyleSheet(QStringLiteral("color: %1;").arg(p.err.name()));
        column->addWidget(line);
    }
    auto *buttons = new QHBoxLayout;
    // Without margins an empty row has a width of 0, which is the case buttonsBeside() checks for
    // a card with no buttons.
    buttons->setContentsMargins(0, 0, 0, 0);
    if (entry.licenseURL) {
        auto *view = new M8GhostButton(QStringLiteral("View License"), QStringLiteral("doc.text"),
                                       M8ButtonSize::sm, card);
        view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Every card has the same button titles, so the component's name is added to tell them
        // apart, as in "View License, zlib".
        view->setAccessibleName(view->title() + QStringLiteral(", ") + entry.component.name);
        // The entry is captured by value, because the one passed in belongs to the loop in
        // buildList() and is gone when the button is clicked.
        connect(view, &M8GhostButton::clicked, this, [this, entry] { read(entry); });
        buttons->addWidget(view);
    }
    // The source is preferred and the license file is the fallback. An entry with only a license
    // gets "View License" and "Show in Folder" for the same file; one with neither gets no
    // buttons.
    const std::optional<QUrl> target = entry.sourceURL ? entry.sourceURL : entry.licenseURL;
    if (target) {
        auto *show = new M8GhostButton(entry.sourceURL ? QStringLiteral("Show Source")
                                                       : QStringLiteral("Show in Folder"),
                                       QStringLiteral("folder"), M8ButtonSize::sm, card);
        show->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        show->setAccessibleName(show->title() + QStringLiteral(", ") + entry.component.name);
        const QString path = target->toLocalFile();
        connect(show, &M8GhostButton::clicked, this, [this, path] { revealFile(path); });
        buttons->addWidget(show);
    }
    // The title row goes in a second time as the heading, so the name and the badge alone decide
    // whether the buttons fit beside the text.
    auto *row = new TextAndButtons(card, column, titleRow, buttons);
    row->setContentsMargins(12, 10, 12, 10);
    // Takes the style's horizontal spacing as the gap; the style may answer with a negative
    // number, which gap() turns into 0.
    row->setSpacing(card->style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType,
                                                 Qt::Horizontal));
    return card;
}

void OpenSourceNoticesSheet::applyTheme()
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    const M8Theme::Typography &type = theme.m8Typography();
    // Set on the dialog, so it reaches all its children; the # selectors match the object names
    // given in the constructor and in makeCard(), and the two have to change together.
    setStyleSheet(
        QStringLiteral("QDialog { background: %1; }"
                       "#band { background: %2; }"
                       "#rule { background: %3; }"
                       "#list { background: %1; }"
                       "QScrollArea { background: %1; }"
                       "#card { background: %2; border: 1px solid %3; border-radius: 8px; }"
                       "#reader { background: %4; color: %5; border: none; }")
            .arg(p.bg0.name(), p.bg1.name(), p.border1.name(), p.bgLCD.name(), p.ink1.name()));
    // These widgets live as long as the sheet and are updated in place, while the cards get their
    // fonts and colors in makeCard().
    m_reader->setFont(type.monoFont(10, QFont::Normal));
    m_makerNotice->setFont(type.monoFont(10, QFont::Normal));
    m_makerNotice->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink2.name()));
    m_trademark->setFont(type.font(M8Theme::TextRole::caption, QFont::Normal));
    m_trademark->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink2.name()));
}

} // namespace quillo
