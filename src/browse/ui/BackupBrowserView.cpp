/*
 * Shows one backup version in a modal sheet whose visible state is derived from the model. The
 * constructor builds the widgets, connects four model signals to refresh() and calls it once; from
 * then on refresh() picks the page, fills the status bar and moves the focus by what the model
 * reports at that moment. The file explorer is made late, when the tree is first found complete
 * and not empty. It works on both the model and the player, so the destructor removes it before
 * either goes.
 */
#include "browse/ui/BackupBrowserView.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/FileExplorerView.h"
#include "browse/ui/ReadingBackupState.h"
#include "design/Decoration.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/SymbolView.h"

#include <QBoxLayout>
#include <QStackedWidget>

namespace quillo {

namespace {

// The colour is written into the palette once, so a later change of the theme does not recolour
// what was filled here. Without autoFillBackground a plain child widget would let its parent's
// background show through.
void fill(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
}

} // namespace

// makeModel must return a model, as the connections and the first refresh() dereference it.
BackupBrowserView::BackupBrowserView(const ModelFactory &makeModel,
                                     std::optional<QString> targetVolume,
                                     std::optional<QString> targetCardID, QString targetName,
                                     QWidget *parent)
    : QDialog(parent), m_vm(makeModel()), m_player(std::make_unique<AudioPlayerService>()),
      m_targetVolume(std::move(targetVolume)), m_targetCardID(std::move(targetCardID)),
      m_targetName(std::move(targetName))
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Browse Backup"));
    setFixedSize(860, 520);
    fill(this, m8Palette().bg0);

    auto *titleBar = new QWidget;
    fill(titleBar, m8Palette().bg1);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(16, 16, 16, 16);
    titleRow->addWidget(new LineText(QStringLiteral("BROWSE BACKUP"),
                                     {[] {
                                          return Theme::current().m8Typography().font(
                                              M8Theme::TextRole::heading, QFont::Bold);
                                      },
                                      [] { return m8Palette().ink0; }}));
    titleRow->addStretch();
    auto *close = new M8GhostButton(QStringLiteral("CLOSE"), {}, M8ButtonSize::sm);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &M8GhostButton::clicked, this, &BackupBrowserView::closeSheet);
    titleRow->addWidget(close);
    m_close = close;
    // Taken before the first refresh(), which may set CLOSE to Qt::NoFocus; read after that, it
    // would store the temporary policy as CLOSE's own.
    m_closeFocus = close->focusPolicy();

    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    fill(rule, m8Palette().border1);

    m_reading = new ReadingBackupState(QStringLiteral("READING BACKUP…"));
    m_empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    auto *emptySymbol =
        new SymbolView(QStringLiteral("folder"), 35, [] { return m8Palette().ink2; });
    markAsDecoration(*emptySymbol);
    emptyColumn->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        new LineText(QStringLiteral("EMPTY BACKUP"),
                     {[] { return Theme::current().m8Typography().displayFont(); },
                      [] { return m8Palette().ink0; }}),
        0, Qt::AlignHCenter);
    emptyColumn->addWidget(new LineText(QStringLiteral("This version holds no files."),
                                        {[] {
                                             return Theme::current().m8Typography().monoFont(
                                                 M8Theme::baseSize(M8Theme::TextRole::micro),
                                                 QFont::Normal);
                                         },
                                         [] { return m8Palette().ink2; }}),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    // The explorer has no page yet; refresh() adds it when there are files to show.
    m_pages = new QStackedWidget;
    m_pages->addWidget(m_reading);
    m_pages->addWidget(m_empty);

    m_statusBar = new QWidget;
    fill(m_statusBar, m8Palette().bg1);
    auto *statusRow = new QHBoxLayout(m_statusBar);
    statusRow->setContentsMargins(16, 8, 16, 8);
    m_spinner = new BusyIndicator;
    statusRow->addWidget(m_spinner);
    // Makes a new widget at each call, so the three texts of the bar share one style.
    // Qt::ElideMiddle keeps both ends of a long text readable.
    const auto statusLine = [] {
        return new LineText({}, {[] {
                                     return Theme::current().m8Typography().font(
                                         M8Theme::TextRole::micro, QFont::Normal);
                                 },
                                 [] { return m8Palette().ink2; }, Qt::ElideMiddle});
    };
    // A running copy's lines follow one another on the bar untold; its outcome is told.
    m_status = statusLine();
    statusRow->addWidget(m_status, 1);
    m_outcome = new M8AnnouncedLine<LineText>(statusLine());
    statusRow->addWidget(m_outcome, 1);
    // A reveal that found no file manager, told as it comes.
    m_revealFailure = new M8AnnouncedLine<LineText>(statusLine());
    statusRow->addWidget(m_revealFailure, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar);
    column->addWidget(rule);
    column->addWidget(m_pages, 1);
    column->addWidget(m_statusBar);

    connect(m_vm.get(), &BackupBrowserViewModel::readingChanged, this, &BackupBrowserView::refresh);
    connect(m_vm.get(), &BackupBrowserViewModel::rootNodesChanged, this,
            &BackupBrowserView::refresh);
    connect(m_vm.get(), &BackupBrowserViewModel::copyChanged, this, &BackupBrowserView::refresh);
    connect(m_vm.get(), &BackupBrowserViewModel::revealFailureChanged, this,
            &BackupBrowserView::refresh);
    // The signals tell of later changes, so the state the model is in by now has to be read here.
    // It must come last, as it uses the widgets built above.
    refresh();
}

// Child widgets are deleted by the base destructor, after this class's members are gone, so an
// explorer left to it would outlive m_vm and m_player. The model may live on past the sheet; its
// connections end with the sheet, which is their receiver.
BackupBrowserView::~BackupBrowserView()
{
    // The explorer goes first: it observes the model.
    delete m_explorer;
    m_explorer = nullptr;
    BackupBrowserViewModel::releaseWhenCopyEnds(std::move(m_vm));
}

BackupBrowserView::Phase BackupBrowserView::contentPhase() const
{
    // Tested first because an unfinished tree may have no root nodes yet, which would otherwise
    // pass for an empty backup.
    if (!m_vm->isTreeComplete())
        return Phase::reading;
    return m_vm->rootNodes().isEmpty() ? Phase::empty : Phase::loaded;
}

QString BackupBrowserView::statusText() const
{
    return m_vm->isCopying() ? m_status->text() : m_outcome->line()->text();
}

QString BackupBrowserView::revealFailureText() const
{
    // isVisibleTo asks whether the line would show if the sheet did, so the text is also right
    // before the sheet is on screen.
    return m_revealFailure->isVisibleTo(this) ? m_revealFailure->line()->text() : QString();
}

void BackupBrowserView::refresh()
{
    // The window's first focus waits for its files: CLOSE is no stop while they are read, so
    // that a window given the keys meanwhile lands on the files at once, not on CLOSE first.
    const Phase phase = contentPhase();
    // Must be read before the next line sets the policy: a difference means that an earlier
    // refresh() took CLOSE out of the focus order for reading. In the constructor's call it is
    // false, since m_closeFocus was just taken from the button.
    const bool waited = m_close->focusPolicy() != m_closeFocus;
    m_close->setFocusPolicy(phase == Phase::reading ? Qt::NoFocus : m_closeFocus);
    switch (phase) {
    case Phase::reading:
        m_reading->setCounts(m_vm->foldersRead(), m_vm->folderCount());
        m_pages->setCurrentWidget(m_reading);
        break;
    case Phase::empty:
        m_pages->setCurrentWidget(m_empty);
        // CLOSE takes the keys on the step from reading to empty, unless a widget of the sheet has
        // the focus already. A later refresh() on the empty page finds waited false and leaves the
        // focus alone.
        if (waited && !focusWidget())
            m_close->setFocus(Qt::OtherFocusReason);
        break;
    case Phase::loaded:
        // Runs once: later calls, such as those for a copy's progress, reuse the explorer and do
        // not pull the focus back to the files.
        if (!m_explorer) {
            m_explorer = new FileExplorerView(*m_vm, *m_player, m_targetVolume, m_targetCardID,
                                              m_targetName);
            m_pages->addWidget(m_explorer);
            // The files take the keys once they are there.
            m_explorer->outline()->setFocus(Qt::OtherFocusReason);
        }
        m_pages->setCurrentWidget(m_explorer);
        break;
    }
    // One copyStatus() serves two lines. During a copy it goes to m_status and m_outcome gets
    // nothing; once isCopying() is false it goes to m_outcome, and m_status is emptied and hidden.
    // A reveal failure is independent of this and may stand beside either.
    const bool copying = m_vm->isCopying();
    m_statusBar->setVisible(m_vm->copyStatus() || m_vm->revealFailure());
    m_status->setText(copying ? m_vm->copyStatus().value_or(QString()) : QString());
    m_status->setVisible(copying);
    m_outcome->showText(copying ? std::nullopt : m_vm->copyStatus());
    m_revealFailure->showText(m_vm->revealFailure());
    m_spinner->setVisible(copying);
}

void BackupBrowserView::closeSheet()
{
    m_player->stop();
    // done() and not reject(): the reject() of this class calls closeSheet(), so the two would
    // call each other without end.
    done(QDialog::Rejected);
}

// QDialog sends Escape and a close from the window frame through reject(), so this override makes
// them stop the player as CLOSE does.
void BackupBrowserView::reject()
{
    closeSheet();
}

} // namespace quillo
