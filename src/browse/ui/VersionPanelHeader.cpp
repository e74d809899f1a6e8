/*
 * Builds the strip above the version pane's list and keeps it in step with the browse session.
 * State flows from the session: its signals lead to the refresh methods, which read the session
 * afresh and push path, count and switch states into the child widgets. Clicks flow the other way,
 * into the session or its audition object, and "Add to Card…" is only passed on as a signal. A
 * crumb press is the delicate path: it holds back path and count refreshes until the jump and its
 * focus request are done, then runs them once.
 */
#include "browse/ui/VersionPanelHeader.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseBreadcrumbs.h"
#include "design/Theme.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

// Takes the last component of the path, so "/Users/me/Kicks" gives "Kicks". A file system root has
// no such name and gives an empty title.
QString VersionPanelHeader::rootTitle(const std::optional<BrowseMacSelection> &macSelection)
{
    if (!macSelection)
        return QStringLiteral("backup");
    return QDir(macSelection->folder.path).dirName();
}

QString VersionPanelHeader::addToCardHelp(const QString &cardName)
{
    return QStringLiteral("Add the audio files in this folder to ") + cardName +
           QStringLiteral(" as new files");
}

QString VersionPanelHeader::auditionHelp()
{
    return QStringLiteral("Play each sample the arrow keys land on");
}

QString VersionPanelHeader::loopHelp()
{
    return QStringLiteral("Every sample you hear repeats until you stop it — the next one too");
}

VersionPanelHeader::VersionPanelHeader(BrowseSessionViewModel &session,
                                       BackupBrowserViewModel &browser, const QString &rootTitle,
                                       const std::optional<QString> &addToCardHelp, QWidget *parent)
    : QWidget(parent), m_session(session), m_crumbs(new BrowseBreadcrumbs),
      m_audition(new M8LEDToggle(QStringLiteral("Audition"))),
      m_loop(new M8LEDToggle(QStringLiteral("Loop"))), m_columns(new BrowseColumnHeaders)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch of 1 gives the crumbs the row's spare width; the button and switches beside them
    // have none.
    row->addWidget(m_crumbs, 1, Qt::AlignVCenter);
    // Without a help text no button is made and m_addToCard stays null, which refreshCount()
    // checks for.
    if (addToCardHelp) {
        m_addToCard = new M8GhostButton(QStringLiteral("Add to Card…"), {}, M8ButtonSize::sm);
        m_addToCard->setToolTip(*addToCardHelp);
        m_addToCard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(m_addToCard, &M8GhostButton::clicked, this, &VersionPanelHeader::addToCardClicked);
        row->addWidget(m_addToCard, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    for (M8LEDToggle *toggle : {m_audition, m_loop}) {
        toggle->setPlateHeight(32);
        toggle->setHelp(toggle == m_audition ? auditionHelp() : loopHelp());
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        row->addSpacing(toggle == m_audition ? 8 : 18);
    }
    column->addLayout(row);
    column->addWidget(new M8Rule(Qt::Horizontal));
    column->addWidget(m_columns);

    // The root crumb is no entry of the session's path, so it jumps to -1, while the other crumbs
    // pass their index in that path.
    m_crumbs->setRootTitle(rootTitle);
    m_crumbs->setOnRoot([this] { jumpTo(-1); });
    m_crumbs->setOnJump([this](int index) { jumpTo(index); });
    // The switch is set again from what the audition holds after the write, so it shows the
    // session's state rather than the click's.
    connect(m_audition, &M8LEDToggle::toggled, this, [this](bool on) {
        m_session.audition().setAuditionOn(on);
        refreshToggles();
    });
    connect(m_loop, &M8LEDToggle::toggled, this, [this](bool on) {
        m_session.audition().setLoopOn(on);
        refreshToggles();
    });

    connect(&session, &BrowseSessionViewModel::pathChanged, this, &VersionPanelHeader::refreshPath);
    connect(&session, &BrowseSessionViewModel::openStateChanged, this,
            &VersionPanelHeader::refreshCount);
    connect(&browser, &BackupBrowserViewModel::rootNodesChanged, this,
            &VersionPanelHeader::refreshCount);
    connect(&browser, &BackupBrowserViewModel::readingChanged, this,
            &VersionPanelHeader::refreshCount);
    connect(&session.audition(), &BrowseAudition::isAuditionOnChanged, this,
            &VersionPanelHeader::refreshToggles);
    connect(&session.audition(), &BrowseAudition::isLoopOnChanged, this,
            &VersionPanelHeader::refreshToggles);
    // The signals only tell of later changes, so the present state is read once here.
    // refreshPath() brings the item count with it.
    refreshPath();
    refreshToggles();
}

void VersionPanelHeader::jumpTo(int level)
{
    // The crumb pressed goes with the path it stood for: keys that were on it go on in the
    // list, on the folder come out of. A click leaves the focus where it was.
    const bool keysOnCrumb = m_crumbs->isAncestorOf(QApplication::focusWidget());
    // Read before the jump, which changes the path. With path A, B, C and level 0, the folder come
    // out of is path[1], B; level -1 gives A, and level 2 gives none.
    const QList<FileNode> path = m_session.path();
    const std::optional<QString> left =
        level + 1 < path.size() ? std::optional(path[level + 1].url) : std::nullopt;
    {
        // The path bar is made anew after the jump and its focus request: deleted with the keys
        // on it, a crumb would leave the window holding no focus, whose other lists then read
        // their rows as focused.
        const QScopedValueRollback holding(m_holdingPath, true);
        if (level < 0)
            m_session.goToTop();
        else
            m_session.jumpToBreadcrumb(level);
        if (left) {
            // These are the rows of the folder jumped to. If the folder left is not among them,
            // the cursor stays as the jump set it.
            const QList<FileNode> rows = m_session.currentNodes();
            const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const FileNode &node) {
                return node.url == *left;
            });
            if (found != rows.cend())
                m_session.moveCursor(*found);
        }
        // Asked for after the cursor is placed, because the list steps to a row of its own when it
        // takes the focus without a cursor.
        if (keysOnCrumb)
            m_session.requestFocus(BrowseFocusRequest::list);
    }
    // Must stand outside the block above: while the hold lasts this would return at once. It makes
    // up for the refreshes dropped during the jump.
    refreshPath();
}

void VersionPanelHeader::setSummary(const std::optional<QString> &summary)
{
    m_crumbs->setSummary(summary);
}

void VersionPanelHeader::setModifiedTitle(const QString &title)
{
    m_columns->setModifiedTitle(title);
}

void VersionPanelHeader::setListLayout(const BrowseListLayout &layout)
{
    m_columns->setList(layout);
}

void VersionPanelHeader::refreshPath()
{
    if (m_holdingPath)
        return;
    // One name for each path entry, in order, so a crumb's index is also the level jumpTo() takes.
    QStringList names;
    for (const FileNode &node : m_session.path())
        names.append(node.name);
    m_crumbs->setPath(names);
    refreshCount();
}

void VersionPanelHeader::refreshCount()
{
    // Checked here too, since session and browser signals reach this method without passing
    // through refreshPath().
    if (m_holdingPath)
        return;
    // A folder still being read shows "… items", not a partial count.
    m_crumbs->setItemCount(m_session.isReadingFolder()
                               ? std::nullopt
                               : std::optional<int>(int(m_session.currentNodes().size())));
    // Nothing is added from a folder that is gone.
    if (m_addToCard)
        m_addToCard->setEnabled(!m_session.isShownFolderGone());
}

void VersionPanelHeader::refreshToggles()
{
    m_audition->setOn(m_session.audition().isAuditionOn());
    m_loop->setOn(m_session.audition().isLoopOn());
}

} // namespace quillo
