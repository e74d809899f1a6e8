/*
 * Shows one of four phase widgets in a dialog and keeps them in step with the view model. The
 * preparing, ready and running bodies are built in the constructor, the finished one when that
 * phase first arrives, since its rows come from the outcome. The model's signals lead to
 * phaseChanged, refreshReady and refreshRunning, which read their values back from the model.
 * Showing the sheet calls prepare, the add button calls start, and the cancel button either asks
 * the model to stop or closes the sheet, depending on the phase.
 */
#include "browse/ui/AddToCardSheet.h"

#include "core/FileSizeText.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/M8StatRow.h"
#include "design/components/PaletteBand.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "edits/ui/staging/StagingFormatNote.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>

namespace quillo {

namespace {

using Phase = AddToCardViewModel::Phase;
using Kind = MacAddService::Handling::Kind;

constexpr int kFailureMessageWidth = 280;

// Takes a pointer to a palette member, not a colour, so the value comes from the theme that is
// current at each call.
QColor inkColour(QColor M8Theme::Palette::*colour)
{
    return Theme::current().m8Palette().*colour;
}

// Monospaced at `base`, scaled, tracked by `tracking`.
std::function<QFont()> mono(double base, QFont::Weight weight, double tracking = 0)
{
    // Returns a function rather than a font, so a theme change shows up the next time it is
    // called. The tracking is absolute, in pixels, and does not grow with the font.
    return [base, weight, tracking] {
        QFont font = Theme::current().m8Typography().monoFont(base, weight);
        if (tracking != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        return font;
    };
}

// The role's font in the type mode's design, tracked by `tracking`.
std::function<QFont()> themed(M8Theme::TextRole role, QFont::Weight weight, double tracking = 0)
{
    return [role, weight, tracking] {
        QFont font = Theme::current().m8Typography().font(role, weight);
        if (tracking != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        return font;
    };
}

LineText *line(const QString &text, std::function<QFont()> font, QColor M8Theme::Palette::*colour,
               Qt::TextElideMode elide = Qt::ElideNone)
{
    // The result has no parent; the caller must add it to a layout, whose widget then owns it.
    return new LineText(text, {std::move(font), [colour] { return inkColour(colour); }, elide});
}

LineText *heading(const QString &text)
{
    return line(text, mono(9, QFont::Bold, 1), &M8Theme::Palette::ink2);
}

QVBoxLayout *column(QWidget *owner, int spacing)
{
    // Constructing the layout with `owner` installs it there, so `owner` must not have a layout
    // yet. The margins are zeroed because the style would otherwise supply its own.
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

M8Tone tone(Kind kind)
{
    // Without a default label the compiler can warn when a new kind is not handled here. The
    // return below serves convert.
    switch (kind) {
    case Kind::copy:
        return M8Tone::ok;
    case Kind::refuse:
        return M8Tone::err;
    case Kind::convert:
        break;
    }
    return M8Tone::neutral;
}

// One planned file: its path as found and where it goes (or "NOT ADDED"), with its badge.
QWidget *fileRow(const MacAddService::File &file)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(file.item.relativePath, mono(11, QFont::Medium), &M8Theme::Palette::ink0,
                          Qt::ElideMiddle));
    const bool refused = file.handling.kind == Kind::refuse;
    // Eliding on the left keeps the end of the target, the file name, in view; the source path
    // above loses its middle instead. A refused file shows no target.
    texts->addWidget(
        line(refused ? QStringLiteral("NOT ADDED") : QStringLiteral("\u2192 ") + file.target,
             mono(10, QFont::Normal), &M8Theme::Palette::ink2, Qt::ElideLeft));
    // The stretch gives spare width to the texts, so the badge stays at the right edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(
        new M8Badge(AddToCardViewModel::handlingNote(file).toUpper(), tone(file.handling.kind)), 0,
        Qt::AlignTop);
    return row;
}

// One file that was not added: its path and why.
QWidget *failureRow(const MacAddService::Failure &failure)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        line(failure.name, mono(10, QFont::Normal), &M8Theme::Palette::ink0, Qt::ElideMiddle), 1,
        Qt::AlignTop);
    layout->addSpacing(8);
    // Kept in a variable because it is used twice: by the text itself and to measure the two lines
    // that cap its height. That cap is fixed when the row is built.
    const std::function<QFont()> font = mono(9, QFont::Bold);
    auto *message =
        new WrappedText(failure.message, {font, [] { return inkColour(&M8Theme::Palette::err); }});
    // At most two lines, in at most half the row.
    message->setMaximumHeight(2 * QFontMetrics(font()).lineSpacing());
    message->setMaximumWidth(kFailureMessageWidth);
    layout->addWidget(message, 0, Qt::AlignTop | Qt::AlignRight);
    return row;
}

} // namespace

// The steps depend on their order. m_vm is set before the bodies are built, because makeReadyBody
// reads the card folders from it, and phaseChanged comes last, because it touches the widgets of
// all three bodies and the footer buttons.
AddToCardSheet::AddToCardSheet(std::unique_ptr<AddToCardViewModel> vm, const QString &setLabel,
                               QWidget *parent)
    : QDialog(parent), m_vm(std::move(vm)), m_setLabel(setLabel)
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Add to Card"));
    setMinimumSize(560, 440);
    resize(620, 560);

    auto *stack = column(this, 0);

    auto *header = new PaletteBand(&M8Theme::Palette::bg1);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(new M8Label(QStringLiteral("Add to Card"), true));
    headerRow->addWidget(
        line(setLabel.toUpper(), mono(10, QFont::Bold, 1), &M8Theme::Palette::ink2, Qt::ElideRight),
        1, Qt::AlignRight);
    stack->addWidget(header);
    stack->addWidget(PaletteBand::rule());

    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with no horizontal bar long lines have to elide
    // or wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width the same when a phase or a longer file
    // list changes the content's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setAccessibleName(QStringLiteral("Files to add"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    body->addWidget(new StagingFormatNote);
    auto *phases = new QWidget;
    // Kept as a member so that showFinished can add the fourth body later. Hidden bodies take no
    // room in this column.
    m_phaseColumn = column(phases, 0);
    m_preparing = makePreparingBody();
    m_ready = makeReadyBody();
    m_running = makeRunningBody();
    for (QWidget *phase : {m_preparing, m_ready, m_running})
        m_phaseColumn->addWidget(phase);
    body->addWidget(phases);
    // Takes up the spare height, so a short phase stays at the top.
    body->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);
    stack->addWidget(PaletteBand::rule());

    auto *footer = new PaletteBand(&M8Theme::Palette::bg1);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(16, 12, 16, 12);
    buttons->setSpacing(12);
    m_cancel = new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::md);
    // The zero is replaced by refreshReady, through the phaseChanged call at the end of the
    // constructor.
    m_add = new M8PrimaryButton(addTitle(0), {}, M8ButtonSize::md);
    m_done = new M8PrimaryButton(QStringLiteral("DONE"), {}, M8ButtonSize::md);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_done);
    stack->addWidget(footer);

    connect(m_cancel, &M8GhostButton::clicked, this, &AddToCardSheet::pressCancel);
    // Connected straight to the model; the sheet itself reacts only when phaseChanged comes back.
    connect(m_add, &M8PrimaryButton::clicked, m_vm.get(), &AddToCardViewModel::start);
    connect(m_done, &M8PrimaryButton::clicked, this, &QDialog::accept);
    connect(m_vm.get(), &AddToCardViewModel::phaseChanged, this, &AddToCardSheet::phaseChanged);
    connect(m_vm.get(), &AddToCardViewModel::planChanged, this, &AddToCardSheet::refreshReady);
    connect(m_vm.get(), &AddToCardViewModel::doneChanged, this, &AddToCardSheet::refreshRunning);
    // paintEvent looks the background colour up as it paints, so a repaint is enough to take on a
    // new theme.
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Each call puts its second widget right after its first, so the chain has to be built from
    // the front: picker, cancel, add, done.
    setTabOrder(m_picker, m_cancel);
    setTabOrder(m_cancel, m_add);
    setTabOrder(m_add, m_done);
    phaseChanged();
}

// Members are destroyed before the base class deletes the child widgets, so the model goes while
// the buttons still exist. Qt drops their connections along with it.
AddToCardSheet::~AddToCardSheet() = default;

QString AddToCardSheet::addTitle(int accepted)
{
    return QStringLiteral("ADD ") + QString::number(accepted) + QStringLiteral(" FILE") +
           (accepted == 1 ? QString() : QStringLiteral("S"));
}

QString AddToCardSheet::runningText(int done, int total)
{
    return QStringLiteral("ADDING ") + QString::number(done) + QStringLiteral(" OF ") +
           QString::number(total) + QStringLiteral("\u2026");
}

QString AddToCardSheet::overLimitText(int itemCount)
{
    return QString::number(itemCount) + QStringLiteral(" FILES \u2014 ADD AT MOST ") +
           QString::number(kFileLimit) + QStringLiteral(" AT A TIME");
}

QString AddToCardSheet::headline(const std::optional<MacAddService::Outcome> &outcome)
{
    const MacAddService::Outcome result = outcome.value_or(MacAddService::Outcome{});
    QString text = result.cancelled ? QStringLiteral("CANCELLED \u2014 ") : QString();
    text += QString::number(result.added) + QStringLiteral(" ADDED");
    // The second part is left out when nothing failed: three files added without failures read "3
    // ADDED".
    if (!result.failures.isEmpty())
        text += QStringLiteral(" \u00B7 ") + QString::number(result.failures.size()) +
                QStringLiteral(" NOT ADDED");
    return text;
}

QString AddToCardSheet::pendingText(const QString &setLabel)
{
    return QStringLiteral("They are pending for ") + setLabel +
           QStringLiteral(
               ". Apply them in RESTORE \u203A PENDING EDITS when the card is connected.");
}

QStringList AddToCardSheet::bodyTexts() const
{
    QStringList texts;
    const QWidget *phase = nullptr;
    // isHidden tells what was set on the widget itself, not whether the window is on screen, so
    // this also works before the sheet is shown. m_finished is null until that phase has come.
    for (QWidget *candidate : {m_preparing, m_ready, m_running, m_finished})
        if (candidate && !candidate->isHidden())
            phase = candidate;
    if (!phase)
        return texts;
    // The children come in the order in which they were parented, not by position on screen, so a
    // builder that adds widgets out of order would change the order of these texts.
    for (const QWidget *widget : phase->findChildren<QWidget *>()) {
        // This also leaves out a widget whose ancestor inside the phase is hidden: over the file
        // limit, hiding m_plan drops all the texts within it.
        if (!widget->isVisibleTo(phase))
            continue;
        if (const auto *text = qobject_cast<const LineText *>(widget))
            texts.append(text->text());
        else if (const auto *label = qobject_cast<const M8Label *>(widget))
            texts.append(label->text());
        else if (const auto *wrapped = qobject_cast<const WrappedText *>(widget))
            texts.append(wrapped->text());
        else if (const auto *row = qobject_cast<const M8StatRow *>(widget))
            texts.append(row->label() + QStringLiteral(": ") + row->value());
        else if (const auto *badge = qobject_cast<const M8Badge *>(widget))
            texts.append(badge->displayedText());
    }
    return texts;
}

void AddToCardSheet::reject()
{
    // QDialog sends Escape here, so returning early keeps the sheet open during a run. In the
    // finished phase Escape closes with the Rejected result, while DONE gives Accepted.
    if (m_vm->phase() == Phase::running)
        return;
    QDialog::reject();
}

void AddToCardSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each show event gets here, also one that follows a hide, so prepare has to bear being called
    // again.
    m_vm->prepare();
}

void AddToCardSheet::closeEvent(QCloseEvent *event)
{
    if (m_vm->phase() == Phase::running) {
        // A close event counts as accepted unless it is ignored; returning alone would let the
        // window close during the run.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AddToCardSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), inkColour(&M8Theme::Palette::bg0));
}

QWidget *AddToCardSheet::makePreparingBody()
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new BusyIndicator);
    row->addWidget(line(QStringLiteral("READING FILES\u2026"),
                        themed(M8Theme::TextRole::small, QFont::Bold, M8Label::kTracking),
                        &M8Theme::Palette::ink2));
    row->addStretch(1);
    return body;
}

QWidget *AddToCardSheet::makeReadyBody()
{
    auto *body = new QWidget;
    auto *layout = column(body, 16);
    // Starts empty; refreshReady fills it in and decides whether it shows.
    m_overLimit = line({}, themed(M8Theme::TextRole::small, QFont::Bold), &M8Theme::Palette::err);
    layout->addWidget(m_overLimit);

    // Holds everything in this phase except the limit line, so that one setVisible call swaps the
    // whole plan for that line.
    m_plan = new QWidget;
    auto *plan = column(m_plan, 16);
    auto *folder = new QWidget;
    auto *folderColumn = column(folder, 4);
    folderColumn->addWidget(heading(QStringLiteral("FOLDER ON THE CARD")));
    m_picker = new SampleFolderPicker(m_vm->cardFolders(), m_vm->baseFolder());
    folderColumn->addWidget(m_picker);
    folderColumn->addWidget(
        line(QStringLiteral(
                 "Files keep their folders below it. Names the card cannot take are cleaned."),
             themed(M8Theme::TextRole::micro, QFont::Normal), &M8Theme::Palette::ink3));
    plan->addWidget(folder);

    auto *stats = new QWidget;
    auto *statColumn = column(stats, 6);
    // refreshReady fills these rows by index, so a label added, removed or moved here needs the
    // same change in its list of values.
    for (const QString &label :
         {QStringLiteral("FILES"), QStringLiteral("SIZE"), QStringLiteral("COPIED AS THEY ARE"),
          QStringLiteral("CONVERTED"), QStringLiteral("STAGED SIZE"),
          QStringLiteral("FREE ON BACKUP DRIVE")}) {
        m_stats.append(new M8StatRow(label));
        statColumn->addWidget(m_stats.last());
    }
    plan->addWidget(stats);

    m_spaceLine = line(QStringLiteral("NOT ENOUGH SPACE ON THE BACKUP DRIVE"),
                       themed(M8Theme::TextRole::caption, QFont::Bold), &M8Theme::Palette::err);
    plan->addWidget(m_spaceLine);
    m_problemLine = new WrappedText({}, {themed(M8Theme::TextRole::caption, QFont::Normal),
                                         [] { return inkColour(&M8Theme::Palette::err); }});
    plan->addWidget(m_problemLine);
    m_noFiles = line(QStringLiteral("NO AUDIO FILES HERE"), mono(10, QFont::Normal),
                     &M8Theme::Palette::ink3);
    plan->addWidget(m_noFiles);
    m_filesSection = new QWidget;
    auto *files = column(m_filesSection, 4);
    files->addWidget(heading(QStringLiteral("FILES")));
    m_fileRows = new QVBoxLayout;
    m_fileRows->setSpacing(4);
    files->addLayout(m_fileRows);
    plan->addWidget(m_filesSection);
    layout->addWidget(m_plan);

    // Connected after the picker has been built from the model's own folder, so nothing sent
    // during its construction reaches the model.
    connect(m_picker, &SampleFolderPicker::folderChanged, m_vm.get(),
            &AddToCardViewModel::setBaseFolder);
    return body;
}

QWidget *AddToCardSheet::makeRunningBody()
{
    auto *body = new QWidget;
    auto *layout = column(body, 8);
    m_runningLine = line({}, mono(11, QFont::Bold), &M8Theme::Palette::ink1);
    m_runningLine->setTicks(true);
    layout->addWidget(m_runningLine);
    m_progress = new M8ProgressBar;
    m_progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_progress->setAccessibleName(QStringLiteral("Adding files"));
    layout->addWidget(m_progress);
    layout->addWidget(line(QStringLiteral("CANCEL stops after the file being added now."),
                           themed(M8Theme::TextRole::caption, QFont::Normal),
                           &M8Theme::Palette::ink3));
    return body;
}

// Brings the sheet into line with the model's phase. It depends on no earlier phase, so the
// constructor can use it for the first state as well.
void AddToCardSheet::phaseChanged()
{
    const Phase phase = m_vm->phase();
    m_preparing->setVisible(phase == Phase::preparing);
    m_ready->setVisible(phase == Phase::ready);
    m_running->setVisible(phase == Phase::running);
    // The null check lets the finished body be built once only; a second build would leave two of
    // them in the column.
    if (phase == Phase::finished && !m_finished)
        showFinished();
    if (m_finished)
        m_finished->setVisible(phase == Phase::finished);
    m_cancel->setVisible(phase != Phase::finished);
    m_add->setVisible(phase == Phase::preparing || phase == Phase::ready);
    m_done->setVisible(phase == Phase::finished);
    // The focus may sit on a button that was just hidden. It moves to DONE only after that button
    // has been made visible.
    if (phase == Phase::finished)
        m_done->setFocus();
    // Both are refreshed in any phase, hidden or not, so a body is up to date when its turn comes.
    refreshReady();
    refreshRunning();
}

void AddToCardSheet::refreshReady()
{
    const AddToCardViewModel &vm = *m_vm;
    // Exactly 200 items still show the plan; 201 replace it with the limit line.
    const bool overLimit = vm.itemCount() > kFileLimit;
    m_overLimit->setText(overLimitText(vm.itemCount()));
    m_overLimit->setVisible(overLimit);
    m_plan->setVisible(!overLimit);

    // A change in the picker goes to setBaseFolder. The folder set here is the model's own, so an
    // echo would bring it nothing new.
    m_picker->setFolder(vm.baseFolder());
    m_picker->setFolders(vm.cardFolders());
    // In the order of the labels in makeReadyBody: the third value, copiedCount, lands in "COPIED
    // AS THEY ARE". There must not be more values than rows, since the loop indexes m_stats by
    // them. The first counts acceptedFiles, not all the files listed below, and an unknown free
    // space shows as a dash.
    const QList<QString> values{QString::number(vm.acceptedFiles().size()),
                                fileSizeText(vm.sourceBytes()),
                                QString::number(vm.copiedCount()),
                                QString::number(vm.convertedCount()),
                                QStringLiteral("\u2248 ") + fileSizeText(vm.stagedBytes()),
                                vm.availableBytes() ? fileSizeText(*vm.availableBytes())
                                                    : QStringLiteral("\u2014")};
    for (qsizetype i = 0; i < values.size(); ++i)
        m_stats.at(i)->setValue(values.at(i));
    m_spaceLine->setVisible(!vm.fitsOnBackupDrive());
    const std::optional<QString> problem = vm.problem();
    m_problemLine->setText(problem.value_or(QString()));
    m_problemLine->setVisible(problem.has_value());
    m_noFiles->setVisible(vm.files().isEmpty());
    m_filesSection->setVisible(!vm.files().isEmpty());
    refreshFiles();

    m_add->setTitle(addTitle(int(vm.acceptedFiles().size())));
    m_add->setEnabled(vm.canStart());
}

void AddToCardSheet::refreshFiles()
{
    // Building the rows anew is skipped when the list is equal to the one shown, so a plan change
    // that leaves the files as they were keeps the existing widgets.
    if (m_shownFiles == m_vm->files())
        return;
    m_shownFiles = m_vm->files();
    // takeAt only detaches the layout item; the row would stay a visible child of m_filesSection.
    // The widget is deleted first because it is reached through the item.
    while (QLayoutItem *item = m_fileRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MacAddService::File &file : m_shownFiles)
        m_fileRows->addWidget(fileRow(file));
}

void AddToCardSheet::refreshRunning()
{
    // Counts all the planned files, not just the accepted ones that the add button's title gives.
    const int total = int(m_vm->files().size());
    m_runningLine->setText(runningText(m_vm->done(), total));
    // The bar is given a fraction: 2 done of 5 passes 0.4. Without files it stays at zero instead
    // of dividing by zero.
    m_progress->setPercent(total == 0 ? 0.0 : double(m_vm->done()) / total);
}

// Builds the finished body from the outcome as it stands now and does not update it afterwards.
// The outcome must therefore be in the model before the phase becomes finished, or the headline
// would read "0 ADDED" and the list of failures would be missing.
void AddToCardSheet::showFinished()
{
    const std::optional<MacAddService::Outcome> &outcome = m_vm->outcome();
    // Has no parent until the column takes it at the end, so it is never a window of its own as
    // long as it is not shown before that.
    m_finished = new QWidget;
    auto *layout = column(m_finished, 12);
    layout->addWidget(new LineText(headline(outcome), {mono(12, QFont::Bold), [] {
                                                           return Theme::current().m8AccentText();
                                                       }}));
    layout->addWidget(new WrappedText(pendingText(m_setLabel),
                                      {themed(M8Theme::TextRole::small, QFont::Normal),
                                       [] { return inkColour(&M8Theme::Palette::ink1); }, 2}));
    // Without failures the whole section is left out, heading included.
    if (outcome && !outcome->failures.isEmpty()) {
        auto *failures = new QWidget;
        auto *rows = column(failures, 4);
        rows->addWidget(heading(QStringLiteral("NOT ADDED")));
        for (const MacAddService::Failure &failure : outcome->failures)
            rows->addWidget(failureRow(failure));
        layout->addWidget(failures);
    }
    m_phaseColumn->addWidget(m_finished);
}

void AddToCardSheet::pressCancel()
{
    // reject does nothing during a run, so the button asks the model to stop instead. The sheet
    // stays open, and a change of phase then brings the result.
    if (m_vm->phase() == Phase::running)
        m_vm->requestCancel();
    else
        reject();
}

} // namespace quillo
