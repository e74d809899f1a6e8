/*
 * Shows a file tree beside a details pane and keeps both in step with a view model and an audio
 * player. Clicks, keys and the row menu in the tree end in signals, which the explorer turns into
 * selections, copies, reveals and drags on the view model. Changes of selection or playback come
 * back as signals and lead to updateDetails(), which works out a shape for the selection, builds
 * new widgets if it differs from the shown shape, then fills in texts and colours. m_sounding, the
 * file now playing, decides which buttons read Stop.
 */
#include "browse/ui/FileExplorerView.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/FileOutlineAccessible.h"
#include "browse/ui/FileOutlineDelegate.h"
#include "browse/ui/FileOutlineModel.h"
#include "core/CountText.h"
#include "core/FileSizeText.h"
#include "design/Decoration.h"
#include "design/Glyphs.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Label.h"
#include "design/components/ScrollArea.h"
#include "design/components/SymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

namespace quillo {

namespace {

// Spacing is added in pixels and only for a `tracking` above 0: 1.2 puts 1.2 px after each letter,
// 0 leaves the font as the theme gave it.
QFont mono(M8Theme::TextRole role, QFont::Weight weight = QFont::Normal, double tracking = 0)
{
    QFont font = Theme::current().m8Typography().monoFont(M8Theme::baseSize(role), weight);
    if (tracking > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

using ColourOf = std::function<QColor()>;

// Font and colour come as callables, so a caller hands over how to look them up in the theme, not
// the values of the moment. The line has no parent until a layout takes it.
LineText *text(const QString &content, std::function<QFont()> font, ColourOf colour,
               Qt::TextElideMode elide = Qt::ElideRight)
{
    return new LineText(content, {std::move(font), std::move(colour), elide});
}

// Keeps a pointer to the palette's member and reads it at each call, so the colour is that of the
// palette in force then.
ColourOf ink(QColor M8Theme::Palette::*colour)
{
    return [colour] { return m8Palette().*colour; };
}

// A symbol beside words that say what it shows.
SymbolView *decoration(const QString &name, double size, ColourOf colour)
{
    auto *symbol = new SymbolView(name, size, std::move(colour));
    markAsDecoration(*symbol);
    return symbol;
}

// A symbol that acts as a button, with a tooltip.
class SymbolButton : public QAbstractButton
{
public:
    SymbolButton(QString symbol, ColourOf colour, QString help, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_colour(std::move(colour))
    {
        setToolTip(help);
        setAccessibleName(help);
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
    }
    const QString &symbol() const { return m_symbol; }
    // `name`: what a reader hears, when the help alone does not say what the button acts on.
    void set(QString symbol, ColourOf colour, const QString &help, const QString &name = {})
    {
        m_symbol = std::move(symbol);
        m_colour = std::move(colour);
        setToolTip(help);
        setAccessibleName(name.isEmpty() ? help : name);
        // The base class knows neither the symbol nor the colour function, so the repaint has to
        // be asked for here.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Glyphs::draw(painter, m_symbol, rect(), 14, QFont::Normal, m_colour());
    }

private:
    QString m_symbol;
    ColourOf m_colour;
};

// A filled button in a tint with a symbol and a caption ("Play" / "Stop").
class TintButton : public QAbstractButton
{
public:
    TintButton(const QString &caption, QString symbol, QColor tint, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_tint(tint)
    {
        setText(caption);
        setFixedHeight(24);
        setMinimumWidth(72);
        setCursor(Qt::PointingHandCursor);
    }
    const QString &symbol() const { return m_symbol; }
    // The tint is a plain colour and stays until the next call, unlike the symbol and caption on
    // it, whose colour is read from the palette at each paint.
    void set(const QString &caption, QString symbol, QColor tint)
    {
        setText(caption);
        m_symbol = std::move(symbol);
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        // The symbol takes x 8 to 22 and the caption starts at 26, which leaves 4 px between them.
        // At the minimum width of 72 the caption has 72 - 26 - 8 = 38 px.
        const QRect symbolBox(8, 0, 14, height());
        Glyphs::draw(painter, m_symbol, symbolBox, 12, QFont::Normal, m8Palette().bg0);
        painter.setPen(m8Palette().bg0);
        painter.setFont(mono(M8Theme::TextRole::caption, QFont::Bold));
        painter.drawText(rect().adjusted(26, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    QColor m_tint;
};

// The frame draws no line itself: its filled background is the line, in the border colour as it is
// when the divider is made. It is made lying flat; the explorer's constructor stands one upright
// by changing its fixed sizes.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, m8Palette().border1);
    line->setPalette(colours);
    return line;
}

// The layout has no parent yet; the caller adds it to another layout, which then owns it.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

bool isAudioName(const QString &name)
{
    // A dot at position 0 starts a hidden name and not an extension: ".wav" gives an empty
    // extension and is no audio, while "kick.WAV" gives "wav" and is.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    static const QStringList kAudio{QStringLiteral("wav"),  QStringLiteral("aiff"),
                                    QStringLiteral("aif"),  QStringLiteral("mp3"),
                                    QStringLiteral("flac"), QStringLiteral("ogg"),
                                    QStringLiteral("m4a")};
    return kAudio.contains(extension);
}

// Both pointers are to string literals, so a copy may be kept for as long as needed and nothing is
// freed.
struct TypeLook {
    const char *symbol;
    const char *label;
};

// The switch has no default, so a compiler can warn when a new type lacks a case. Until it gets
// one, such a type falls through to the last line and shows as UNKNOWN.
TypeLook typeLook(InstrumentInfo::InstrumentType type)
{
    switch (type) {
    case InstrumentInfo::InstrumentType::macrosyn:
        return {"waveform", "MACROSYN"};
    case InstrumentInfo::InstrumentType::fm:
        return {"waveform.path.ecg", "FM"};
    case InstrumentInfo::InstrumentType::sampler:
        return {"speaker.wave.2", "SAMPLER"};
    case InstrumentInfo::InstrumentType::midi:
        return {"pianokeys", "MIDI"};
    case InstrumentInfo::InstrumentType::wavsynth:
        return {"waveform.circle", "WAVSYNTH"};
    case InstrumentInfo::InstrumentType::unknown:
        break;
    }
    return {"questionmark.circle", "UNKNOWN"};
}

} // namespace

FileOutlineView::FileOutlineView(QWidget *parent) : QTreeView(parent)
{
    FileOutlineAccessible::install();
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::StrongFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the tree measure one row and use that height for the others, so the delegate must give
    // every row the same height.
    setUniformRowHeights(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // drawBranches() places the disclosure arrow by this width.
    setIndentation(14);
    setAccessibleName(QStringLiteral("Files"));
    // Counted again before a reader is told the row opened or closed.
    const auto opened = [this](const QModelIndex &index) {
        m_shownRows.reset();
        FileOutlineAccessible::tellExpansion(*this, index);
    };
    connect(this, &QTreeView::expanded, this, opened);
    connect(this, &QTreeView::collapsed, this, opened);
}

// The cached rows belong to the model before, so they are dropped here, and again whenever the new
// model resets. The cache counts on the model to announce its changes by a reset. A null model is
// allowed and makes shownRows() empty.
void FileOutlineView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    m_shownRows.reset();
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_shownRows.reset(); });
}

// Lists the rows that are open to view, from top to bottom and whether scrolled into sight or not.
// The list is built on the first call and kept until a row opens or closes or the model resets, so
// a caller must not hold the reference across such a change. With an open folder A holding x and
// y, and a closed folder B, the result is A, x, y, B.
const QList<QPersistentModelIndex> &FileOutlineView::shownRows() const
{
    if (m_shownRows)
        return *m_shownRows;
    QList<QPersistentModelIndex> rows;
    const QAbstractItemModel *items = model();
    // Depth first, a folder's rows only while it is open.
    std::function<void(const QModelIndex &)> add = [&](const QModelIndex &parent) {
        // The model is tested in the loop's condition, so a view without one gives an empty list.
        for (int row = 0; items && row < items->rowCount(parent); ++row) {
            const QModelIndex index = items->index(row, 0, parent);
            rows.append(index);
            if (isExpanded(index))
                add(index);
        }
    };
    add(rootIndex());
    m_shownRows = std::move(rows);
    return *m_shownRows;
}

// The common end of a mouse click, a menu choice and the activation keys. An invalid index is let
// through to here by callers and does nothing, which covers a row that vanished while its menu was
// open.
void FileOutlineView::activate(const QModelIndex &index, FileOutlineDelegate::Hit hit)
{
    if (!index.isValid())
        return;
    switch (hit) {
    case FileOutlineDelegate::Hit::row:
        // Made current before the signal goes out, so a receiver that asks the tree finds the
        // clicked row.
        setCurrentIndex(index);
        Q_EMIT rowClicked(index);
        break;
    case FileOutlineDelegate::Hit::copy:
        // Asked again at the moment of the action, because a menu keeps the state its entries had
        // when it opened and a copy may have started since.
        if (m_delegate && m_delegate->isButtonEnabled(hit))
            Q_EMIT copyClicked(index);
        break;
    case FileOutlineDelegate::Hit::reveal:
        Q_EMIT revealClicked(index);
        break;
    }
}

// Offers by keyboard what the buttons in a row offer to the mouse. The entries come from the
// delegate, so a button added there appears here too, and each entry runs through activate() like
// a click. The menu deletes itself on closing.
void FileOutlineView::openRowMenu(const QModelIndex &index)
{
    if (!index.isValid() || !m_delegate)
        return;
    if (m_rowMenu)
        m_rowMenu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The action fires later, when the model may have changed: a persistent index follows its row
    // or becomes invalid.
    const QPersistentModelIndex row = index;
    for (const FileOutlineDelegate::Hit hit : m_delegate->buttons()) {
        QAction *action = menu->addAction(m_delegate->buttonText(hit));
        action->setEnabled(m_delegate->isButtonEnabled(hit));
        connect(action, &QAction::triggered, this, [this, row, hit] { activate(row, hit); });
    }
    m_rowMenu = menu;
    // Comes before visualRect(), which gives a usable place for the menu only once the row is
    // scrolled into the viewport.
    scrollTo(index);
    KeyboardFocus::popUpByKey(*menu, viewport()->mapToGlobal(visualRect(index).bottomLeft()));
}

// A press on a row is only remembered: nothing is selected until the release shows that it was a
// click and not the start of a drag. Presses on empty space or on the disclosure arrow go to the
// tree, which opens or closes the folder.
void FileOutlineView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = indexAt(event->position().toPoint());
    m_pressPoint = event->position().toPoint();
    m_dragging = false;
    const QRect rect = m_pressed.isValid() ? visualRect(m_pressed) : QRect();
    // The disclosure area left of the row keeps the tree's own handling.
    if (!m_pressed.isValid() || m_pressPoint.x() < rect.left())
        QTreeView::mousePressEvent(event);
}

void FileOutlineView::mouseMoveEvent(QMouseEvent *event)
{
    // The button is tested because mouse tracking also sends moves with none held. The distance
    // adds both axes: with a drag distance of 10, a move of 6 across and 5 down makes 11 and
    // starts a drag, while 5 and 4 makes 9 and does not.
    if (m_pressed.isValid() && !m_dragging && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPoint).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Set before the drag starts, so that further moves do not start a second one and the
        // release that ends it does not count as a click.
        m_dragging = true;
        startDrag(Qt::CopyAction);
        Q_EMIT dragRequested(m_pressed);
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

// A click needs the left button, no drag since the press, and a release over the row that was
// pressed. Leaving the row before letting go cancels it.
void FileOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool click =
        !m_dragging && index.isValid() && index == m_pressed && event->button() == Qt::LeftButton;
    const QRect rect = index.isValid() ? visualRect(index) : QRect();
    // Cleared only after the comparison above, and before activate(), whose receivers may run code
    // that comes back to this view.
    m_pressed = QPersistentModelIndex();
    if (!click || event->position().toPoint().x() < rect.left()) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    // The delegate tells from the point whether a button in the row was hit; without a delegate
    // the whole row counts as the row itself.
    activate(index, m_delegate ? m_delegate->hitTest(rect, event->position().toPoint())
                               : FileOutlineDelegate::Hit::row);
}

// Replaces the style's branch lines and arrow with a single chevron for rows that have children;
// other rows get nothing.
void FileOutlineView::drawBranches(QPainter *painter, const QRect &rect,
                                   const QModelIndex &index) const
{
    if (!model() || !model()->hasChildren(index))
        return;
    // The indicator's box is the last indentation step left of the row.
    const int step = indentation();
    // `rect` covers the indentation of every level, so the box is measured from its right edge.
    // For a rect from x 0 to 27 and a step of 14, it starts at 27 - 14 + 1 = 14 and fills 14 to
    // 27.
    const QRect box(rect.right() - step + 1, rect.top(), step, rect.height());
    Glyphs::draw(*painter, isExpanded(index) ? u"chevron.down" : u"chevron.right", box, 9,
                 QFont::DemiBold, Theme::current().m8Palette().ink2);
}

void FileOutlineView::keyPressEvent(QKeyEvent *event)
{
    // Kept from before the tree handles the key, to tell afterwards whether the key moved to
    // another row.
    const QModelIndex current = currentIndex();
    const int key = event->key();
    // Tested first, so a key that opens the menu is not taken for another command. Without a
    // current row, openRowMenu() returns at once and the key is still used up.
    if (KeyboardFocus::opensMenu(*event)) {
        openRowMenu(current);
        return;
    }
    if (current.isValid() && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        activate(current, FileOutlineDelegate::Hit::row);
        return;
    }
    if (key == Qt::Key_Escape) {
        // The key goes up: Escape closes the sheet.
        QWidget::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call): skips the view's
        return;
    }
    QTreeView::keyPressEvent(event);
    // The row the keys move to is chosen.
    if (currentIndex() != current && currentIndex().isValid())
        Q_EMIT rowClicked(currentIndex());
}

void FileOutlineView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // A reader hears the row the keys act on, not only the tree: told after the tree's own
    // focus, which Qt tells once this handler returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The focus may have moved on by the time the queued call runs. As the call is bound
            // to this view, it is dropped if the view is destroyed first.
            if (hasFocus())
                FileOutlineAccessible::tellFocus(*this, currentIndex());
        },
        Qt::QueuedConnection);
}

FileExplorerView::FileExplorerView(BackupBrowserViewModel &vm, AudioPlayerService &audioPlayer,
                                   std::optional<QString> targetVolume,
                                   std::optional<QString> targetCardID, QString targetName,
                                   QWidget *parent)
    : QWidget(parent), m_vm(vm), m_player(audioPlayer), m_targetVolume(std::move(targetVolume)),
      m_targetCardID(std::move(targetCardID)), m_targetName(std::move(targetName))
{
    m_outlineModel = new FileOutlineModel(this);
    m_outlineModel->setNodes(m_vm.rootNodes());
    // Made without a parent; the layout below gives it this widget as its parent.
    m_outline = new FileOutlineView;
    m_outline->setModel(m_outlineModel);
    // The delegate gets functions and not values, so each paint or hit test sees the selection,
    // target and copy state of that moment. They capture this widget, which owns the outline and,
    // through it, the delegate.
    m_delegate = new FileOutlineDelegate(
        *m_outlineModel,
        {[this] { return m_selectedNodeID; }, [this] { return m_targetVolume.has_value(); },
         [this] { return !m_vm.isCopying(); }, [this] { return m_targetName; }},
        m_outline);
    // Both calls are needed: the first makes the tree draw with the delegate, the second gives
    // FileOutlineView its own pointer for hit tests, buttons and the row menu.
    m_outline->setItemDelegate(m_delegate);
    m_outline->setDelegate(m_delegate);
    m_outline->setMinimumWidth(340);
    m_outline->setAutoFillBackground(true);
    QPalette outlineColours = m_outline->palette();
    outlineColours.setColor(QPalette::Base, m8Palette().bg0);
    outlineColours.setColor(QPalette::Window, m8Palette().bg0);
    m_outline->setPalette(outlineColours);

    m_details = new QWidget;
    m_details->setObjectName(QStringLiteral("detailsPane"));
    m_details->setFixedWidth(280);
    m_details->setAutoFillBackground(true);
    QPalette detailColours = m_details->palette();
    detailColours.setColor(QPalette::Window, m8Palette().bg1);
    m_details->setPalette(detailColours);
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_outline, 1);
    auto *line = divider();
    // Turns the flat divider upright: the fixed height of 1 is lifted by a huge maximum and a
    // minimum of 0, and then the width is fixed at 1 instead.
    line->setFixedHeight(QWIDGETSIZE_MAX);
    line->setMinimumHeight(0);
    line->setFixedWidth(1);
    layout->addWidget(line);
    layout->addWidget(m_details);

    auto nodeAt = [this](const QModelIndex &index) {
        // The outline keeps children apart; the model's node carries them for the details.
        QStringList chain;
        // Climbs from the row to its topmost folder and puts each parent in front, so the path
        // reads from the outside in: for file c in folder b in folder a, the list is a, b, c.
        for (QModelIndex at = index; at.isValid(); at = at.parent())
            chain.prepend(m_outlineModel->node(at).url);
        // If the view model finds no node along that path, the outline's own node stands in, so a
        // click still has something to act on.
        return m_vm.nodeAtPath(chain).value_or(m_outlineModel->node(index));
    };
    connect(m_outline, &FileOutlineView::rowClicked, this,
            [this, nodeAt](const QModelIndex &index) { clickRow(nodeAt(index)); });
    connect(m_outline, &FileOutlineView::copyClicked, this,
            [this, nodeAt](const QModelIndex &index) {
                if (!m_vm.isCopying())
                    copyRow(nodeAt(index));
            });
    connect(m_outline, &FileOutlineView::revealClicked, this,
            [this, nodeAt](const QModelIndex &index) { revealRow(nodeAt(index)); });
    connect(m_outline, &FileOutlineView::dragRequested, this, &FileExplorerView::startDrag);

    connect(&m_vm, &BackupBrowserViewModel::rootNodesChanged, this,
            [this] { m_outlineModel->setNodes(m_vm.rootNodes()); });
    // The Copy buttons are drawn by the delegate and are no widgets, so a change of the copy state
    // shows only after a repaint. The viewport is the part the rows are painted on.
    connect(&m_vm, &BackupBrowserViewModel::copyChanged, m_outline->viewport(),
            qOverload<>(&QWidget::update));
    connect(&m_vm, &BackupBrowserViewModel::selectionChanged, this,
            &FileExplorerView::updateDetails);
    // Start, stop and change of file can each arrive through either signal; followPlayer()
    // compares with what it last saw, so their order does not matter.
    connect(&m_player, &AudioPlayerService::isPlayingChanged, this,
            &FileExplorerView::followPlayer);
    connect(&m_player, &AudioPlayerService::currentURLChanged, this,
            &FileExplorerView::followPlayer);
    // Goes to updateDetails() directly, because a failed play may leave the sounding file
    // unchanged and followPlayer() would then return early.
    connect(&m_player, &AudioPlayerService::playErrorChanged, this,
            &FileExplorerView::updateDetails);
    // Builds the pane for the selection as it is now, before any signal has come.
    updateDetails();
}

// The row drawn as selected follows m_selectedNodeID, so that is set first and the rows are asked
// to repaint; the view model is told last, as its signals may refresh the details during the call.
void FileExplorerView::clickRow(const FileNode &node)
{
    m_selectedNodeID = node.url;
    m_outline->viewport()->update();
    m_vm.selectNode(node);
}

// The target was fixed when this view was made. The caller has already checked that no copy is
// running.
void FileExplorerView::copyRow(const FileNode &node)
{
    m_vm.copySelectionToVolume(node, m_targetVolume.value_or(QString()), m_targetCardID,
                               m_targetName);
}

void FileExplorerView::revealRow(const FileNode &node)
{
    m_vm.revealInFinder(node.url);
}

// The view model prepares the data and calls back, perhaps much later, so the callback holds a
// guarded pointer to the outline and nothing of this widget. It owns the data it gets: on the
// early return the data is deleted, otherwise it passes to the QDrag. exec() returns only when the
// drag is over, and the result tells whether there was one.
void FileExplorerView::startDrag(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QPointer<FileOutlineView> outline = m_outline;
    m_vm.dragItemProvider(m_outlineModel->node(index), [outline](QMimeData *prepared) {
        std::unique_ptr<QMimeData> owned(prepared);
        // A song's files may be ready only after the button was let go: then no drag.
        if (!outline || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            return false;
        auto *drag = new QDrag(outline);
        drag->setMimeData(owned.release());
        drag->exec(Qt::CopyAction);
        return true;
    });
}

// Reduces the player to the file that is sounding now. The player's current file may stay set
// after it stops, so it counts only while playing: stopping turns m_sounding from that file to
// none, and the Stop buttons become Play again.
void FileExplorerView::followPlayer()
{
    const std::optional<QString> now =
        m_player.isPlaying() ? m_player.currentURL() : std::optional<QString>();
    // Two signals can report a single change; the second finds nothing new and leaves the pane
    // alone.
    if (now == m_sounding)
        return;
    m_sounding = now;
    updateDetails();
}

// What the details pane is made of: which parts it shows and how many rows of each. Two
// selections of one shape differ only in texts, symbols and colours.
struct FileExplorerView::DetailsShape {
    enum class Kind { none, folder, song, songLoading, songError, audio, file };
    Kind kind = Kind::none;
    bool hasTempo = false;
    qsizetype instruments = 0;
    // One flag per sample in the song's order, because a present sample has a button and an absent
    // one a mark: [true, false] and [false, true] have equal counts but need different widgets.
    QList<bool> samplesPresent;

    // Compares every member, so a new part that changes which widgets exist must be a member here,
    // or the pane would keep widgets that do not fit.
    bool operator==(const DetailsShape &) const = default;
};

// The widgets of the details pane that the selection and the player fill in.
struct FileExplorerView::Details {
    struct InstrumentRow {
        SymbolView *symbol;
        LineText *number;
        LineText *name;
        LineText *type;
    };
    struct SampleRow {
        SymbolButton *play;  // null for a sample the version lacks
        SymbolView *missing; // its mark then
        LineText *name;
        LineText *path;
    };

    DetailsShape shape;
    SymbolView *kindSymbol = nullptr;
    LineText *name = nullptr;
    LineText *size = nullptr;
    M8AnnouncedLine<LineText> *playError = nullptr;
    LineText *metadataError = nullptr;
    LineText *itemCount = nullptr;
    LineText *tempo = nullptr;
    M8Label *instrumentsLabel = nullptr;
    QList<InstrumentRow> instrumentRows;
    M8Label *samplesLabel = nullptr;
    QList<SampleRow> sampleRows;
    TintButton *play = nullptr;
};

// Defined here and not in the header, because destroying the owned Details needs its full
// definition.
FileExplorerView::~FileExplorerView() = default;

// The order of the tests decides. An error comes before metadata, so a failed song does not look
// as if it were still loading. A folder comes before the suffix test, so one named "set.m8s" is
// still a folder. A song file with neither error nor metadata counts as loading.
FileExplorerView::DetailsShape FileExplorerView::detailsShape() const
{
    DetailsShape shape;
    const std::optional<FileNode> &node = m_vm.selectedNode();
    if (!node)
        return shape;
    if (m_vm.metadataError()) {
        shape.kind = DetailsShape::Kind::songError;
    } else if (const std::optional<M8SongMetadata> &song = m_vm.songMetadata()) {
        shape.kind = DetailsShape::Kind::song;
        shape.hasTempo = song->tempo.has_value();
        shape.instruments = song->instruments.size();
        // A path with no entry in the existence table counts as absent.
        for (const QString &path : song->samplePaths)
            shape.samplesPresent.append(m_vm.sampleExistence().value(path, false));
    } else if (node->isDirectory) {
        shape.kind = DetailsShape::Kind::folder;
    } else if (QFileInfo(node->url).suffix().toLower() == u"m8s") {
        shape.kind = DetailsShape::Kind::songLoading;
    } else if (isAudioName(node->name)) {
        shape.kind = DetailsShape::Kind::audio;
    } else {
        shape.kind = DetailsShape::Kind::file;
    }
    return shape;
}

// Keeps the widgets, and with them the keyboard focus and the scroll position, for as long as the
// shape stays the same. Going from a song with 8 instruments to one with 9 builds anew; starting
// to play a sample only fills in. The order is fixed: filling relies on rows that match the
// selection.
void FileExplorerView::updateDetails()
{
    const DetailsShape shape = detailsShape();
    if (!m_shown || m_shown->shape != shape)
        buildDetails(shape);
    fillDetails();
    showDetails();
}

// Creates the widgets for `shape` with mostly empty texts, which fillDetails() supplies. Handlers
// connected here must not capture the selected node or a sample's path, since the same widgets
// serve later selections of equal shape.
void FileExplorerView::buildDetails(const DetailsShape &shape)
{
    if (m_detailsContent) {
        // Later: the old content may hold the button whose click got here.
        m_detailsLayout->removeWidget(m_detailsContent);
        m_detailsContent->hide();
        m_detailsContent->deleteLater();
    }
    // Drops the pointers to the old widgets before the new ones are made, so nothing can fill in
    // widgets that are waiting to be deleted.
    m_shown = std::make_unique<Details>();
    Details &shown = *m_shown;
    shown.shape = shape;
    m_detailsContent = new QWidget;
    m_detailsLayout->addWidget(m_detailsContent);
    auto *outer = new QVBoxLayout(m_detailsContent);
    outer->setContentsMargins(0, 0, 0, 0);
    if (shape.kind == DetailsShape::Kind::none) {
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        column->addWidget(decoration(QStringLiteral("doc.text.magnifyingglass"), 35,
                                     ink(&M8Theme::Palette::ink2)),
                          0, Qt::AlignHCenter);
        column->addWidget(text(
                              QStringLiteral("SELECT A FILE"),
                              [] { return Theme::current().m8Typography().displayFont(); },
                              ink(&M8Theme::Palette::ink0)),
                          0, Qt::AlignHCenter);
        column->addWidget(text(
                              QStringLiteral("Select a file to see details"),
                              [] { return mono(M8Theme::TextRole::micro); },
                              ink(&M8Theme::Palette::ink2)),
                          0, Qt::AlignHCenter);
        outer->addStretch();
        outer->addLayout(column);
        outer->addStretch();
        // No other widget pointer is set for this shape; fillDetails() returns early as well when
        // nothing is selected.
        return;
    }

    auto *scroll = new ScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    holdControlsOnly(*scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    const bool isFolder = shape.kind == DetailsShape::Kind::folder;
    auto *header = row(8);
    // The colour may be settled at build time because being a folder is part of the shape; the
    // symbol's name is not, and is set on filling.
    shown.kindSymbol =
        decoration(QString(), 18,
                   isFolder ? ColourOf([] { return Theme::current().m8AccentText(); })
                            : ink(&M8Theme::Palette::ink1));
    header->addWidget(shown.kindSymbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    shown.name = text(
        QString(), [] { return Theme::current().m8Typography().displayFont(); },
        ink(&M8Theme::Palette::ink0), Qt::ElideMiddle);
    titles->addWidget(shown.name);
    // A folder gets no size line, and the null pointer tells fillDetails() to skip it.
    if (!isFolder) {
        shown.size = text(
            QString(), [] { return mono(M8Theme::TextRole::micro); }, ink(&M8Theme::Palette::ink2));
        titles->addWidget(shown.size);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(divider());
    // Shown while a play failed: the details keep their widgets, and a focus on Play stays.
    shown.playError = new M8AnnouncedLine<LineText>(text(
        QString(), [] { return mono(M8Theme::TextRole::micro); }, ink(&M8Theme::Palette::err)));
    column->addWidget(shown.playError);

    switch (shape.kind) {
    case DetailsShape::Kind::songError:
        shown.metadataError = text(
            QString(), [] { return mono(M8Theme::TextRole::micro); }, ink(&M8Theme::Palette::err),
            Qt::ElideMiddle);
        column->addWidget(shown.metadataError);
        break;
    case DetailsShape::Kind::song:
        if (shape.hasTempo) {
            auto *tempo = row(6);
            tempo->addWidget(
                decoration(QStringLiteral("metronome"), 12, ink(&M8Theme::Palette::ink2)));
            tempo->addWidget(text(
                QStringLiteral("TEMPO"),
                [] { return mono(M8Theme::TextRole::caption, QFont::Bold, 1.2); },
                ink(&M8Theme::Palette::ink2)));
            tempo->addStretch();
            shown.tempo = text(
                QString(), [] { return mono(M8Theme::TextRole::small); },
                ink(&M8Theme::Palette::ink0));
            tempo->addWidget(shown.tempo);
            column->addLayout(tempo);
        }
        if (shape.instruments > 0) {
            auto *section = new QVBoxLayout;
            section->setSpacing(4);
            shown.instrumentsLabel = new M8Label(QString(), true);
            section->addWidget(shown.instrumentsLabel);
            // The rows are made by count alone; fillDetails() later matches them to the song's
            // instruments by index.
            for (qsizetype i = 0; i < shape.instruments; ++i) {
                Details::InstrumentRow made{};
                auto *line = row(6);
                made.symbol = new SymbolView(
                    QString(), 11, [] { return Theme::current().m8AccentText(); }, nullptr, 14);
                markAsDecoration(*made.symbol);
                made.number = text(
                    QString(), [] { return mono(M8Theme::TextRole::micro); },
                    ink(&M8Theme::Palette::ink3));
                made.name = text(
                    QString(), [] { return mono(M8Theme::TextRole::micro); },
                    ink(&M8Theme::Palette::ink0));
                made.type = text(
                    QString(), [] { return mono(M8Theme::TextRole::micro); },
                    ink(&M8Theme::Palette::ink3));
                line->addWidget(made.symbol);
                line->addWidget(made.number);
                line->addWidget(made.name);
                line->addStretch();
                line->addWidget(made.type);
                section->addLayout(line);
                shown.instrumentRows.append(made);
            }
            column->addLayout(section);
        }
        if (!shape.samplesPresent.isEmpty()) {
            auto *section = new QVBoxLayout;
            section->setSpacing(4);
            shown.samplesLabel = new M8Label(QString(), true);
            section->addWidget(shown.samplesLabel);
            for (const bool present : shape.samplesPresent) {
                // The braces set every pointer to null, so exactly one of `play` and `missing` is
                // set below and the other tells fillDetails() what to skip.
                Details::SampleRow made{};
                auto *line = row(6);
                if (present) {
                    made.play =
                        new SymbolButton(QString(), ink(&M8Theme::Palette::ink0), QString());
                    made.play->setObjectName(QStringLiteral("samplePlay"));
                    SymbolButton *button = made.play;
                    // The file is read from the button when it is clicked, since fillDetails()
                    // gives the button another file when another song reuses the row.
                    connect(button, &QAbstractButton::clicked, this, [this, button] {
                        m_player.toggle(button->property("file").toString());
                    });
                    line->addWidget(made.play);
                } else {
                    auto *mark = new SymbolView(QStringLiteral("exclamationmark.circle"), 14,
                                                ink(&M8Theme::Palette::warn));
                    mark->setToolTip(QStringLiteral("File not found in backup"));
                    made.missing = mark;
                    line->addWidget(mark);
                }
                auto *names = new QVBoxLayout;
                names->setSpacing(1);
                made.name = text(
                    QString(), [] { return mono(M8Theme::TextRole::micro); },
                    present ? ink(&M8Theme::Palette::ink0) : ink(&M8Theme::Palette::ink2),
                    Qt::ElideMiddle);
                // Cut at the left, so a long path keeps its end, next to the file; the name above
                // is cut in the middle and keeps its extension.
                made.path = text(
                    QString(), [] { return mono(M8Theme::TextRole::micro); },
                    ink(&M8Theme::Palette::ink3), Qt::ElideLeft);
                names->addWidget(made.name);
                names->addWidget(made.path);
                line->addLayout(names, 1);
                section->addLayout(line);
                shown.sampleRows.append(made);
            }
            column->addLayout(section);
        }
        break;
    case DetailsShape::Kind::folder: {
        auto *items = row(6);
        items->addWidget(
            decoration(QStringLiteral("doc.on.doc"), 12, ink(&M8Theme::Palette::ink2)));
        shown.itemCount = text(
            QString(), [] { return mono(M8Theme::TextRole::micro); }, ink(&M8Theme::Palette::ink2));
        items->addWidget(shown.itemCount);
        items->addStretch();
        column->addLayout(items);
        break;
    }
    case DetailsShape::Kind::songLoading: {
        auto *loading = row(6);
        loading->addWidget(new BusyIndicator);
        loading->addWidget(text(
            QStringLiteral("Loading metadata…"), [] { return mono(M8Theme::TextRole::micro); },
            ink(&M8Theme::Palette::ink2)));
        loading->addStretch();
        column->addLayout(loading);
        break;
    }
    case DetailsShape::Kind::audio: {
        auto *block = new QVBoxLayout;
        block->setSpacing(8);
        auto *title = row(6);
        title->addWidget(decoration(QStringLiteral("waveform"), 12,
                                    [] { return Theme::current().m8AccentText(); }));
        title->addWidget(text(
            QStringLiteral("AUDIO FILE"),
            [] { return mono(M8Theme::TextRole::caption, QFont::Bold, 1.2); },
            ink(&M8Theme::Palette::ink2)));
        title->addStretch();
        block->addLayout(title);
        shown.play = new TintButton(QString(), QString(), Theme::current().m8Accent());
        shown.play->setObjectName(QStringLiteral("playButton"));
        // Looks up the selection at the click, as this button stays in place when another audio
        // file is chosen.
        connect(shown.play, &QAbstractButton::clicked, this, [this] {
            if (const std::optional<FileNode> &node = m_vm.selectedNode())
                m_player.toggle(node->url);
        });
        block->addWidget(shown.play, 0, Qt::AlignLeft);
        column->addLayout(block);
        break;
    }
    // `none` has returned above and `file` shows only the header; both are listed so that the
    // switch names every kind.
    case DetailsShape::Kind::none:
    case DetailsShape::Kind::file:
        break;
    }
    // Takes up the spare height, so the parts stay together at the top.
    column->addStretch();
}

// Writes the current selection and playback state into the widgets that exist. It relies on
// updateDetails() having made m_shown fit the selection just before, which is why the loops below
// can index the song's lists without further tests.
void FileExplorerView::fillDetails()
{
    Details &shown = *m_shown;
    const std::optional<FileNode> &node = m_vm.selectedNode();
    if (!node)
        return;
    shown.kindSymbol->setName(node->isDirectory ? QStringLiteral("folder.fill")
                                                : FileOutlineDelegate::kindSymbol(node->name));
    shown.name->setText(node->name);
    if (shown.size)
        shown.size->setText(fileSizeText(node->fileSize));
    if (shown.playError) {
        // Told as it comes up; the same error again on another file's details is not news.
        const std::optional<QString> &error = m_player.playError();
        // A newly built line is not visible yet at this point. If error E was told on one file and
        // the pane is built anew for another, E equals m_toldPlayError and appears without being
        // announced. Once the player clears its error, the stored one becomes empty too, so a
        // later E is announced again.
        if (!shown.playError->isVisible())
            shown.playError->setAnnounced(error != m_toldPlayError);
        shown.playError->showText(error);
        m_toldPlayError = error;
    } else if (!m_player.playError()) {
        m_toldPlayError.reset();
    }
    if (shown.metadataError)
        shown.metadataError->setText(m_vm.metadataError().value_or(QString()));
    // A folder whose children are not set counts as 0 items.
    if (shown.itemCount)
        shown.itemCount->setText(
            countText(node->children ? node->children->size() : 0, QStringLiteral("item")));
    if (shown.play) {
        // False while nothing sounds, since an empty optional equals no file.
        const bool sounding = m_sounding == node->url;
        shown.play->set(sounding ? QStringLiteral("Stop") : QStringLiteral("Play"),
                        sounding ? QStringLiteral("stop.circle.fill")
                                 : QStringLiteral("play.circle.fill"),
                        sounding ? m8Palette().err : Theme::current().m8Accent());
    }
    const std::optional<M8SongMetadata> &song = m_vm.songMetadata();
    // Everything below belongs to a song that was read; the other kinds are complete here.
    if (!song || m_vm.metadataError())
        return;
    // The label exists only if the shape had a tempo, so the optional holds a value here. A tempo
    // of 120 reads "120.0 BPM".
    if (shown.tempo)
        shown.tempo->setText(QString::asprintf("%.1f BPM", *song->tempo));
    if (shown.instrumentsLabel)
        shown.instrumentsLabel->setCaption(
            QStringLiteral("Instruments (%1)").arg(song->instruments.size()));
    for (qsizetype i = 0; i < shown.instrumentRows.size(); ++i) {
        const InstrumentInfo &instrument = song->instruments[i];
        const Details::InstrumentRow &line = shown.instrumentRows[i];
        const TypeLook look = typeLook(instrument.type);
        const QString label = QString::fromLatin1(look.label);
        line.symbol->setName(QString::fromLatin1(look.symbol));
        // At least two digits, so single-digit numbers line up with the rest: 5 reads "05:" and 12
        // reads "12:".
        line.number->setText(QString::asprintf("%02d:", instrument.index));
        // An instrument without a name is called by its type, so an unnamed FM one shows "FM" in
        // both places.
        line.name->setText(instrument.name.isEmpty() ? label : instrument.name);
        line.type->setText(label);
    }
    if (shown.samplesLabel)
        shown.samplesLabel->setCaption(
            QStringLiteral("Samples (%1)").arg(song->samplePaths.size()));
    for (qsizetype i = 0; i < shown.sampleRows.size(); ++i) {
        const QString &path = song->samplePaths[i];
        const Details::SampleRow &line = shown.sampleRows[i];
        // Paths may start with a slash, which is removed for display and before joining:
        // "/Samples/kick.wav" shows as "Samples/kick.wav" under the name "kick.wav".
        const QString relative = path.startsWith(u'/') ? path.mid(1) : path;
        line.name->setText(QFileInfo(relative).fileName());
        line.path->setText(relative);
        if (line.missing)
            line.missing->setAccessibleName(line.name->text() +
                                            QStringLiteral(" not found in backup"));
        if (!line.play)
            continue;
        // The file that made the sample present, which may lie beside the song.
        const QString file = m_vm.sampleFiles().value(path, m_vm.versionURL() + u'/' + relative);
        const bool sounding = m_sounding == file;
        const QString help = sounding ? QStringLiteral("Stop") : QStringLiteral("Play");
        // Read by the click handler made in buildDetails(), so it must be renewed on each filling
        // or a reused row would play the earlier song's sample.
        line.play->setProperty("file", file);
        // Both the tooltip and the spoken name change with the state; the name adds the file, as
        // in "Play kick.wav", because several rows have the same button.
        line.play->set(sounding ? QStringLiteral("stop.circle.fill")
                                : QStringLiteral("play.circle.fill"),
                       sounding ? ink(&M8Theme::Palette::err)
                                : ColourOf([] { return Theme::current().m8AccentText(); }),
                       help, help + u' ' + line.name->text());
    }
}

void FileExplorerView::showDetails()
{
    // Shown once built, so a grab or a test sees the content before the next event turn.
    m_detailsContent->show();
    // Applies the new geometry at once, where Qt would otherwise wait for a posted layout request.
    m_detailsLayout->activate();
}

} // namespace quillo
