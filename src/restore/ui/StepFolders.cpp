#include "restore/ui/StepFolders.h"

#include "core/CountText.h"
#include "core/FileSizeText.h"
#include "design/Glyphs.h"
#include "design/components/BusyIndicator.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8Toggle.h"
#include "design/components/SymbolView.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/RestoreUiParts.h"
#include "restore/ui/StepStyle.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

namespace quillo {

using namespace StepStyle;
using Palette = M8Theme::Palette;

namespace {

const QString kSongs = QStringLiteral("Songs");

// The chevron that opens a row: points right, down while open; ink1 while it may open, ink3
// (and disabled) otherwise. A stop for Tab; Space and Return press it.
class ExpandChevron : public QAbstractButton
{
public:
    ExpandChevron(bool expanded, bool canExpand, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_expanded(expanded)
    {
        setFixedSize(16, 14);
        setEnabled(canExpand);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        painter.translate(box.center());
        if (m_expanded)
            painter.rotate(90);
        painter.translate(-box.center());
        Glyphs::draw(painter, u"chevron.right", box, 13, QFont::Bold,
                     ink(isEnabled() ? &Palette::ink1 : &Palette::ink3));
        if (KeyboardFocus::showsRing(*this)) {
            painter.resetTransform();
            painter.setPen(QPen(Theme::current().m8Accent(), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (KeyboardFocus::isReturn(*event)) {
            if (!event->isAutoRepeat())
                click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool m_expanded;
};

// A row that reacts to a click anywhere on it.
class ClickRow : public QWidget
{
public:
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
};

M8Toggle *toggle(bool on)
{
    auto *control = new M8Toggle;
    control->setOn(on);
    return control;
}

// `inner` inset by `left` and `top`.
QWidget *inset(QWidget *inner, int left, int top = 0)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(inner);
    return holder;
}

// "All", "None" and, when given, the count.
QWidget *countHeader(QObject *owner, const std::optional<QString> &count, std::function<void()> all,
                     std::function<void()> none)
{
    auto *header = new QWidget;
    QHBoxLayout *layout = row(12);
    header->setLayout(layout);
    layout->setContentsMargins(0, 4, 0, 0);
    auto *allButton = new M8GhostButton(QStringLiteral("All"), {}, M8ButtonSize::md);
    QObject::connect(allButton, &M8GhostButton::clicked, owner, std::move(all));
    auto *noneButton = new M8GhostButton(QStringLiteral("None"), {}, M8ButtonSize::md);
    QObject::connect(noneButton, &M8GhostButton::clicked, owner, std::move(none));
    layout->addWidget(allButton);
    layout->addWidget(noneButton);
    if (count)
        layout->addWidget(smallMono(*count, &Palette::ink2));
    layout->addStretch(1);
    return header;
}

QString countText(qsizetype chosen, qsizetype total)
{
    return QString::number(chosen) + QStringLiteral(" of ") + QString::number(total);
}

LineText *cardLine(const QString &text, bool label)
{
    if (!label)
        return new LineText(text, textStyle([] { return mono(11); }, &Palette::ink0));
    auto *line = new LineText(text, textStyle(
                                        [] {
                                            QFont font = mono(10, QFont::Bold);
                                            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
                                            return font;
                                        },
                                        &Palette::ink2));
    line->setFixedWidth(80);
    return line;
}

} // namespace

StepFolders::StepFolders(RestoreViewModel &vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    QVBoxLayout *frame = column(this, 12, 16);
    frame->addWidget(new M8Prompt(QStringLiteral("Choose what to restore.")));

    m_empty = displayText(QStringLiteral("NO FOLDERS FOUND IN THIS BACKUP"));
    frame->addWidget(m_empty, 1, Qt::AlignCenter);

    m_mode = new M8Segmented;
    m_mode->setOptions(
        {{int(RestoreViewModel::RestoreMode::fullBackup), QStringLiteral("Full Backup"), {}, false},
         {int(RestoreViewModel::RestoreMode::folders), QStringLiteral("Folders"), {}, false}});
    m_mode->setAccessibleName(QStringLiteral("Restore mode"));
    connect(m_mode, &M8Segmented::activated, this, [this](const QVariant &value) {
        m_vm.setRestoreMode(RestoreViewModel::RestoreMode(value.toInt()));
    });
    frame->addWidget(m_mode, 0, Qt::AlignLeft);

    m_panel = new QScrollArea;
    m_panel->setWidgetResizable(true);
    holdControlsOnly(*m_panel);
    m_panel->setFrameShape(QFrame::NoFrame);
    m_panel->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette ground = m_panel->viewport()->palette();
    ground.setColor(QPalette::Window, ink(&Palette::bg0));
    ground.setColor(QPalette::Base, ink(&Palette::bg0));
    m_panel->viewport()->setPalette(ground);
    m_panel->viewport()->setAutoFillBackground(true);
    auto *content = new QWidget;
    QVBoxLayout *contentColumn = column(content, 8, 0);
    contentColumn->setContentsMargins(0, 4, 0, 0);

    m_fullBackupCard = new M8LCDPanel;
    m_fullBackupCard->setPadding(18);
    auto *card = new QWidget;
    QVBoxLayout *cardRows = column(card, 8, 0);
    const std::pair<const char *, const char *> rows[] = {
        {"MODE", "FULL BACKUP"},
        {"RESTORE", "All folders and files from this backup version"},
        {"POLICY", "Uses rsync -u, so newer files already on the target stay untouched"},
    };
    for (const auto &[label, value] : rows) {
        QHBoxLayout *line = row(12);
        line->addWidget(cardLine(QString::fromUtf8(label), true));
        line->addWidget(cardLine(QString::fromUtf8(value), false));
        line->addStretch(1);
        cardRows->addLayout(line);
    }
    m_fullBackupCard->setContent(card);
    contentColumn->addWidget(m_fullBackupCard);

    m_group = new QWidget;
    QVBoxLayout *group = column(m_group, 4, 0);
    auto *groupHeader = new ClickRow;
    QHBoxLayout *headerRow = row(8);
    groupHeader->setLayout(headerRow);
    groupHeader->clicked = [this] { setFoldersExpanded(!m_foldersExpanded); };
    m_groupChevron = new ExpandChevron(true, true);
    m_groupChevron->setAccessibleName(QStringLiteral("Folders"));
    connect(m_groupChevron, &QAbstractButton::clicked, this,
            [this] { setFoldersExpanded(!m_foldersExpanded); });
    headerRow->addWidget(m_groupChevron);
    m_summary = bodyText({}, &Palette::ink0);
    headerRow->addWidget(m_summary);
    headerRow->addStretch(1);
    group->addWidget(groupHeader);
    m_listHost = new QVBoxLayout;
    m_listHost->setContentsMargins(0, 0, 0, 0);
    group->addLayout(m_listHost);
    contentColumn->addWidget(m_group);
    contentColumn->addStretch(1);
    m_panel->setWidget(content);
    // setWidget() turns the fill on: the viewport's ground shows through.
    content->setAutoFillBackground(false);
    frame->addWidget(m_panel, 1);

    for (auto signal :
         {&RestoreViewModel::availableFoldersChanged, &RestoreViewModel::folderSizesLoadedChanged,
          &RestoreViewModel::restoreModeChanged, &RestoreViewModel::songsRestoreModeChanged,
          &RestoreViewModel::isM8VersionChanged, &RestoreViewModel::folderChildrenChanged,
          &RestoreViewModel::loadingFolderChildrenChanged, &RestoreViewModel::availableSongsChanged,
          &RestoreViewModel::isLoadingSongsChanged})
        connect(&vm, signal, this, &StepFolders::sync);
    sync();
}

QString StepFolders::summaryText(int roots, int total, int subpaths, std::optional<int> songs)
{
    const QString head = QStringLiteral("Folders (") + QString::number(roots);
    if (songs && *songs >= 1)
        return head + QStringLiteral(" root + ") + countText(subpaths, QStringLiteral("subpath")) +
               QStringLiteral(" + ") + countText(*songs, QStringLiteral("song")) + u')';
    if (subpaths != 0)
        return head + QStringLiteral(" root + ") + countText(subpaths, QStringLiteral("subpath")) +
               u')';
    return head + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" root folders)");
}

QString StepFolders::samplesText(int count, int missing)
{
    return QString::number(count) + QStringLiteral(" referenced sample(s) will be auto-included") +
           RestoreUi::samplesNotFound(missing);
}

QString StepFolders::loadingText(const QString &name)
{
    return QStringLiteral("Loading ") + name.toLower() + QStringLiteral("\u2026");
}

QString StepFolders::summary() const
{
    return m_summary->text();
}

QString StepFolders::samplesLine() const
{
    return m_samples && m_foldersExpanded && !m_group->isHidden() ? m_samples->text() : QString();
}

bool StepFolders::showsEmptyState() const
{
    return !m_empty->isHidden();
}

void StepFolders::setFoldersExpanded(bool expanded)
{
    m_foldersExpanded = expanded;
    sync();
}

QAbstractButton *StepFolders::expandButton(const QString &key) const
{
    return findChild<QAbstractButton *>(QStringLiteral("expand:") + key);
}

void StepFolders::toggleExpanded(const QString &key)
{
    if (!m_expandedPaths.remove(key))
        m_expandedPaths.insert(key);
    sync();
}

void StepFolders::sync()
{
    const bool empty = m_vm.availableFolders().isEmpty();
    const bool folders = m_vm.restoreMode() == RestoreViewModel::RestoreMode::folders;
    m_empty->setVisible(empty);
    m_mode->setVisible(!empty);
    m_panel->setVisible(!empty);
    m_mode->setSelection(int(m_vm.restoreMode()));
    m_fullBackupCard->setVisible(!folders);
    m_group->setVisible(folders);

    int roots = 0;
    for (const FolderSelection &folder : m_vm.availableFolders())
        roots += folder.selected ? 1 : 0;
    m_summary->setText(summaryText(
        roots, int(m_vm.availableFolders().size()), int(m_vm.selectedRestorePaths().size()),
        m_vm.restoresIndividualSongs() ? std::optional(m_vm.selectedSongs()) : std::nullopt));
    static_cast<ExpandChevron *>(m_groupChevron)->setExpanded(m_foldersExpanded);
    rebuildList();
}

void StepFolders::rebuildList()
{
    // The focus goes back to its place among the new rows.
    const KeyboardFocus::Place place = KeyboardFocus::placeIn(*m_group);
    // The old rows may be inside the click that led here: they go once it has ended. Until then
    // they stay in the window, hidden and nameless, so no lookup finds them.
    if (m_list) {
        m_listHost->removeWidget(m_list);
        m_list->hide();
        m_list->setObjectName(QString());
        for (QObject *old : m_list->findChildren<QObject *>())
            old->setObjectName(QString());
        m_list->deleteLater();
    }
    m_samples = nullptr;
    const bool shown = m_vm.restoreMode() == RestoreViewModel::RestoreMode::folders &&
                       m_foldersExpanded && !m_vm.availableFolders().isEmpty();
    if (!shown) {
        KeyboardFocus::restore(place);
        return;
    }

    m_list = new QWidget;
    QVBoxLayout *list = column(m_list, 8, 0);
    list->addWidget(countHeader(
        this, std::nullopt, [this] { m_vm.setAllFolders(true); },
        [this] { m_vm.setAllFolders(false); }));
    for (int i = 0; i < m_vm.availableFolders().size(); ++i)
        list->addWidget(folderEntry(i));

    const ResolvedReferences samples = m_vm.referencedSamples();
    if (!samples.found.isEmpty() || !samples.missing.isEmpty()) {
        auto *line = new QWidget;
        QHBoxLayout *layout = row(6);
        layout->setContentsMargins(0, 4, 0, 0);
        line->setLayout(layout);
        layout->addWidget(new SymbolView(QStringLiteral("link"), 11,
                                         [] { return Theme::current().m8AccentText(); }));
        m_samples = accentTag(samplesText(int(samples.found.size()), int(samples.missing.size())));
        layout->addWidget(m_samples);
        layout->addStretch(1);
        list->addWidget(line);
    }
    m_listHost->addWidget(m_list);
    m_list->show();
    KeyboardFocus::restore(place);
}

QWidget *StepFolders::folderEntry(int index)
{
    const FolderSelection folder = m_vm.availableFolders().at(index);
    auto *entry = new QWidget;
    QVBoxLayout *layout = column(entry, 0, 0);

    QHBoxLayout *line = row(8);
    line->addWidget(chevron(folder.name, !folder.selected));
    M8Toggle *onOff = toggle(folder.selected);
    const QUuid id = folder.id;
    connect(onOff, &M8Toggle::toggled, this, [this, id] { m_vm.toggleFolder(id); });
    line->addWidget(onOff);
    line->addWidget(bodyText(folder.name, &Palette::ink0));
    if (folder.name == kSongs && m_vm.restoresIndividualSongs())
        line->addWidget(accentTag(QStringLiteral("single songs")));
    line->addStretch(1);
    if (folder.size)
        line->addWidget(smallMono(fileSizeText(*folder.size), &Palette::ink2));
    else if (!m_vm.folderSizesLoaded())
        line->addWidget(new BusyIndicator);
    else
        line->addWidget(smallMono(QStringLiteral("\u2014"), &Palette::ink3));
    layout->addLayout(line);

    if (!folder.selected && m_expandedPaths.contains(folder.name)) {
        if (folder.name == kSongs && m_vm.isM8Version())
            layout->addWidget(songsPanel());
        else
            layout->addWidget(childArea(folder.name, folder.name));
    }
    return entry;
}

QWidget *StepFolders::songsPanel()
{
    using SongsMode = RestoreViewModel::SongsRestoreMode;
    auto *panel = new QWidget;
    QVBoxLayout *layout = column(panel, 4, 0);
    auto *modes = new M8Segmented;
    modes->setOptions({{int(SongsMode::fullFolder), QStringLiteral("Full Folder"), {}, false},
                       {int(SongsMode::individual), QStringLiteral("Single Songs"), {}, false}});
    modes->setSelection(int(m_vm.songsRestoreMode()));
    modes->setObjectName(QStringLiteral("songsMode"));
    modes->setAccessibleName(QStringLiteral("Songs restore mode"));
    connect(modes, &M8Segmented::activated, this,
            [this](const QVariant &value) { m_vm.setSongsRestoreMode(SongsMode(value.toInt())); });
    QHBoxLayout *modeRow = row(12);
    modeRow->addWidget(modes);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);

    if (m_vm.songsRestoreMode() == SongsMode::fullFolder)
        layout->addWidget(inset(
            smallMono(QStringLiteral("All songs in Songs/ will be restored."), &Palette::ink2),
            20));
    else if (m_vm.isLoadingSongs())
        layout->addWidget(loadingRow(kSongs, QStringLiteral("Loading songs\u2026")));
    else if (!m_vm.availableSongs().isEmpty())
        layout->addWidget(inset(songList(), 20));
    else
        layout->addWidget(
            inset(smallMono(QStringLiteral("No songs found in Songs/."), &Palette::ink2), 20, 4));
    return panel;
}

QWidget *StepFolders::songList()
{
    const QList<SongItem> &songs = m_vm.availableSongs();
    auto *list = new QWidget;
    QVBoxLayout *layout = column(list, 4, 0);
    layout->addWidget(countHeader(
        this, countText(m_vm.selectedSongs(), songs.size()), [this] { m_vm.setAllSongs(true); },
        [this] { m_vm.setAllSongs(false); }));
    for (const SongItem &song : songs) {
        QHBoxLayout *line = row(8);
        M8Toggle *onOff = toggle(song.selected);
        const QUuid id = song.id;
        connect(onOff, &M8Toggle::toggled, this, [this, id] { m_vm.toggleSong(id); });
        line->addWidget(onOff);
        line->addWidget(smallMono(song.name, &Palette::ink0));
        if (!song.samplePaths.isEmpty())
            line->addWidget(
                accentTag(QString::number(song.samplePaths.size()) + QStringLiteral(" samples")));
        line->addStretch(1);
        if (song.size)
            line->addWidget(smallMono(fileSizeText(*song.size), &Palette::ink2));
        layout->addLayout(line);
    }
    return list;
}

QWidget *StepFolders::subpathList(const QString &key, const QList<RestoreSubpathSelection> &entries)
{
    auto *list = new QWidget;
    QVBoxLayout *layout = column(list, 4, 0);
    qsizetype chosen = 0;
    for (const RestoreSubpathSelection &entry : entries)
        chosen += entry.selected ? 1 : 0;
    layout->addWidget(countHeader(
        this, countText(chosen, entries.size()),
        [this, key] { m_vm.setFolderAndChildren(key, true); },
        [this, key] { m_vm.setFolderAndChildren(key, false); }));
    if (entries.isEmpty())
        layout->addWidget(smallMono(QStringLiteral("No subfolders found."), &Palette::ink2));

    for (const RestoreSubpathSelection &entry : entries) {
        auto *item = new QWidget;
        QVBoxLayout *itemLayout = column(item, 0, 0);
        QHBoxLayout *line = row(8);
        if (entry.isDirectory) {
            line->addWidget(chevron(entry.relativePath, !entry.selected));
        } else {
            line->addSpacing(16);
        }
        M8Toggle *onOff = toggle(entry.selected);
        const QUuid id = entry.id;
        connect(onOff, &M8Toggle::toggled, this, [this, key, id] { m_vm.toggleSubpath(key, id); });
        line->addWidget(onOff);
        line->addWidget(smallMono(entry.name, &Palette::ink0));
        if (entry.isDirectory)
            line->addWidget(accentTag(QStringLiteral("folder")));
        line->addStretch(1);
        if (!entry.isDirectory && entry.size)
            line->addWidget(smallMono(fileSizeText(*entry.size), &Palette::ink2));
        itemLayout->addLayout(line);
        if (entry.isDirectory && !entry.selected && m_expandedPaths.contains(entry.relativePath))
            itemLayout->addWidget(childArea(entry.relativePath, entry.name));
        layout->addWidget(item);
    }
    return list;
}

QWidget *StepFolders::childArea(const QString &key, const QString &name)
{
    if (m_vm.loadingFolderChildren().contains(key))
        return loadingRow(key, loadingText(name));
    const auto children = m_vm.folderChildren().constFind(key);
    if (children != m_vm.folderChildren().constEnd())
        return inset(subpathList(key, *children), 20);
    // Nothing read yet: the empty area asks for the listing once it is on its way to the
    // screen; gone before then, it asks nothing.
    auto *placeholder = new QWidget;
    placeholder->setFixedHeight(0);
    QTimer::singleShot(0, placeholder, [this, key] { m_vm.loadFolderChildren(key); });
    return placeholder;
}

QWidget *StepFolders::loadingRow(const QString &key, const QString &text)
{
    auto *loading = new QWidget;
    QHBoxLayout *layout = row(8);
    layout->setContentsMargins(20, 4, 0, 0);
    loading->setLayout(layout);
    layout->addWidget(new BusyIndicator);
    LineText *label = smallMono(text, &Palette::ink2);
    label->setObjectName(QStringLiteral("loading:") + key);
    layout->addWidget(label);
    layout->addStretch(1);
    return loading;
}

QAbstractButton *StepFolders::chevron(const QString &key, bool canExpand)
{
    auto *button = new ExpandChevron(m_expandedPaths.contains(key), canExpand);
    button->setObjectName(QStringLiteral("expand:") + key);
    button->setAccessibleName(key);
    button->setToolTip(canExpand
                           ? QStringLiteral("Show subfolders")
                           : QStringLiteral("Deselect the folder to pick individual subpaths"));
    connect(button, &QAbstractButton::clicked, this, [this, key] { toggleExpanded(key); });
    return button;
}

} // namespace quillo
