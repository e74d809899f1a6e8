/*
 * Builds the sheet that moves a pending edit to another card path, from a folder picker and a name
 * field joined into one target. A change of folder or name goes through targetChanged, which
 * starts a check on a worker and shows the refusal or the path in the status line. CHANGE TARGET
 * runs a check of its own and, when nothing is refused, hands the path to the apply callback. Both
 * kinds of check share one generation counter, so only the newest started may report back. Widgets
 * and members are touched on the GUI thread, while the worker gets copies.
 */
#include "browse/ui/ChangeTargetSheet.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/PathRules.h"
#include "core/UserFacingError.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditNames.h"
#include "edits/EditPathValidator.h"
#include "edits/staging/StagingFolders.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "edits/ui/staging/StagingSheetFrame.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace quillo {

namespace {

// Returns a function instead of a font, so each call reads the typography of the theme current at
// that moment.
std::function<QFont()> sheetMono(double base, QFont::Weight weight)
{
    return [base, weight] { return Theme::current().m8Typography().monoFont(base, weight); };
}

// A FOLDER or NAME caption: bold 9 pt, tracked 1, 64 wide.
LineText *rowCaption(const QString &text)
{
    auto *caption = new LineText(text, {[] {
                                            QFont font = Theme::current().m8Typography().monoFont(
                                                9, QFont::Bold);
                                            font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
                                            return font;
                                        },
                                        [] { return Theme::current().m8Palette().ink2; }});
    caption->setFixedWidth(64);
    return caption;
}

// The caption has a fixed width and the control takes the stretch, so the controls of stacked rows
// start at the same x.
QHBoxLayout *labelledRow(const QString &caption, QWidget *control)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(rowCaption(caption), 0, Qt::AlignVCenter);
    row->addWidget(control, 1, Qt::AlignVCenter);
    return row;
}

} // namespace

ChangeTargetSheet::ChangeTargetSheet(EditEntry entry, ChangeTargetInputs inputs, Apply apply,
                                     QWidget *parent)
    : QDialog(parent), m_entry(std::move(entry)), m_inputs(std::move(inputs)),
      m_apply(std::move(apply)), m_picker(new SampleFolderPicker({}, kCardSamplesFolder)),
      m_nameField(new M8TextField(std::nullopt, QStringLiteral("kick_trim.wav"))),
      m_status(new LineText({}, {sheetMono(9, QFont::Normal),
                                 [this] {
                                     const M8Theme::Palette &p = Theme::current().m8Palette();
                                     return m_problem ? p.err : p.ink2;
                                 },
                                 Qt::ElideMiddle})),
      m_cancel(new M8GhostButton(QStringLiteral("CANCEL"))),
      m_change(new M8PrimaryButton(QStringLiteral("CHANGE TARGET")))
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Change Target"));
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new M8Label(QStringLiteral("Change Target"), true));
    auto *current = new LineText(m_entry.targetRelativePath,
                                 {sheetMono(10, QFont::Normal),
                                  [] { return Theme::current().m8Palette().ink2; }, Qt::ElideLeft});
    current->setObjectName(QStringLiteral("currentTarget"));
    column->addWidget(current);
    // The lines are no stops: the current target is read as the sheet opens, the target it
    // would change to (or why not) with CHANGE TARGET.
    setAccessibleDescription(m_entry.targetRelativePath);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    rows->addLayout(labelledRow(QStringLiteral("FOLDER"), m_picker));
    rows->addLayout(labelledRow(QStringLiteral("NAME"), m_nameField));
    // Named by its label: the prompt is only an example.
    StagingSheetFrame::nameField(m_nameField, QStringLiteral("Name"));
    column->addLayout(rows);
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_change);
    column->addLayout(buttons);

    // The offers come before the folder is chosen, and the signals are connected only after the
    // prefill. m_name is set directly because setName would start a check of a half-filled sheet;
    // the single targetChanged at the end checks the complete target.
    setBackupFolders({});
    const auto [folder, name] = prefill(m_entry.targetRelativePath);
    m_picker->setFolder(folder);
    m_name = name;
    m_nameField->setText(name);

    connect(m_picker, &SampleFolderPicker::folderChanged, this, [this] { targetChanged(); });
    connect(m_nameField, &M8TextField::textEdited, this, &ChangeTargetSheet::setName);
    connect(m_cancel, &M8GhostButton::clicked, this, &ChangeTargetSheet::cancel);
    connect(m_change, &M8PrimaryButton::clicked, this, &ChangeTargetSheet::changeTarget);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        refreshStatus();
        update();
    });
    // The prefill moved the target away from the first "/Samples".
    targetChanged();
}

void ChangeTargetSheet::showEvent(QShowEvent *event)
{
    // As tall as the texts need at the sheet's width.
    resize(kWidth, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kWidth)
                                                 : sizeHint().height());
    QDialog::showEvent(event);
}

// A refusal already running does not look at its stop token and runs to its end; it works on
// copies, so it needs nothing from the sheet.
ChangeTargetSheet::~ChangeTargetSheet()
{
    m_workers.requestStop();
}

QString ChangeTargetSheet::composedTarget(const QString &folder, const QString &name)
{
    return PathRules::normalCardPath(folder + u'/' + name);
}

std::pair<QString, QString> ChangeTargetSheet::prefill(const QString &target)
{
    // "/Samples/Kicks/a.wav" has its last slash at 14 and gives "/Samples/Kicks" and "a.wav". For
    // "/a.wav" the slash is at 0 and left(0) would be empty, so the folder is written as "/". A
    // target ending in a slash gives an empty name.
    const qsizetype slash = target.lastIndexOf(u'/');
    if (slash < 0)
        return {kCardSamplesFolder, target};
    const QString parent = slash == 0 ? QStringLiteral("/") : target.left(slash);
    return {parent, target.mid(slash + 1)};
}

// Runs on a worker, so it is static and uses only its arguments. The first rule broken decides the
// text. Only a UserFacingError becomes a refusal; another exception leaves the function and ends
// in the failure callback of check.
std::optional<QString> ChangeTargetSheet::refusal(const QString &target, const EditEntry &entry,
                                                  const ChangeTargetInputs &inputs)
{
    try {
        EditPathValidator::validate(target);
        // A name the card cannot hold would only fail when the edit is applied.
        for (const QString &piece : target.split(u'/', Qt::SkipEmptyParts)) {
            // Folder components are measured as well as the name. size() counts UTF-16 units, so a
            // character outside the basic plane counts as two.
            if (piece.size() > kMaxCardNameUnits)
                throw EditPathValidator::Error(EditPathValidator::Error::Kind::invalidComponent,
                                               piece);
        }
        EditNameSuggester::validateNewTarget(target, entry.sourceRelativePath, inputs.backupPaths,
                                             inputs.pendingPaths, inputs.newestVersion);
    } catch (const UserFacingError &error) {
        return error.text().toUpper();
    }
    return std::nullopt;
}

// Replaces the folders given before. They feed the picker's offers only: refusal judges by
// m_inputs, so a new list changes no verdict.
void ChangeTargetSheet::setBackupFolders(const QStringList &folders)
{
    m_backupFolders = folders;
    // The current target's folder is offered from the start: the list shows, and a reader
    // hears, the folder the sheet opens on before the set's folders are read.
    m_picker->setFolders(StagingFolders::sampleFolderChoices(
        m_backupFolders,
        m_inputs.backupPaths + m_inputs.pendingPaths + QStringList{m_entry.targetRelativePath}));
}

QString ChangeTargetSheet::folder() const
{
    return m_picker->folder();
}

// Counts superseded checks too, so it stays true until the last of them has returned.
bool ChangeTargetSheet::isChecking() const
{
    return m_checksRunning > 0;
}

void ChangeTargetSheet::setName(const QString &name)
{
    // m_name is set before the field is written, so a setName call coming back from the field with
    // the same text would end here. After typing, the field already holds the text and is not
    // written again.
    if (name == m_name)
        return;
    m_name = name;
    if (m_nameField->text() != name)
        m_nameField->setText(name);
    targetChanged();
}

void ChangeTargetSheet::check(std::function<void(const std::optional<QString> &)> then)
{
    const quint64 generation = ++m_checkGeneration;
    ++m_checksRunning;
    // target() reads the picker, so it is evaluated here on the GUI thread and captured by value.
    m_workers.run([target = target(), entry = m_entry,
                   inputs = m_inputs](std::stop_token) { return refusal(target, entry, inputs); },
                  [this, generation, then = std::move(then)](const std::optional<QString> &found) {
                      // Counted down before the generation is compared, because a dropped result
                      // has finished too. If checks 2 and 3 run and 2 returns last, its result is
                      // ignored but the count still reaches 0.
                      --m_checksRunning;
                      if (generation == m_checkGeneration)
                          then(found);
                  },
                  [this](std::exception_ptr) { --m_checksRunning; });
}

void ChangeTargetSheet::targetChanged()
{
    // A press being checked loses to the newer target: it saves nothing.
    m_pressed = false;
    // An earlier refusal stays in the line until the new check answers; without one, the new path
    // shows at once.
    refreshStatus();
    check([this](const std::optional<QString> &found) { setProblem(found); });
}

void ChangeTargetSheet::changeTarget()
{
    // m_pressed covers the time of the check and m_working the time of the save, so a second press
    // in either does nothing.
    if (m_working || m_pressed)
        return;
    m_pressed = true;
    // The press checks anew because m_problem may still describe an earlier target.
    check([this](const std::optional<QString> &found) {
        m_pressed = false;
        setProblem(found);
        if (found)
            return;
        // Set before apply is called: if apply answered before returning, setting it afterwards
        // would leave the button at SAVING.
        setWorking(true);
        QPointer<ChangeTargetSheet> self(this);
        // target() is still the path that was checked, since a changed name or folder starts a
        // newer check and this callback would not run.
        m_apply(target(), [self](bool changed) {
            // After CANCEL the sheet is gone or hidden: its result is no longer shown.
            if (!self || !self->isVisible())
                return;
            self->setWorking(false);
            if (changed)
                self->accept();
            else
                self->setProblem(kFailure);
        });
    });
}

// Waits for neither a check nor a save, and does not call back a save already handed to apply.
void ChangeTargetSheet::cancel()
{
    reject();
}

QString ChangeTargetSheet::statusText() const
{
    return m_status->text();
}

void ChangeTargetSheet::setProblem(const std::optional<QString> &problem)
{
    m_problem = problem;
    refreshStatus();
}

// Changes only the title; presses during the save are turned away in changeTarget.
void ChangeTargetSheet::setWorking(bool working)
{
    m_working = working;
    m_change->setTitle(working ? QStringLiteral("SAVING\u2026") : QStringLiteral("CHANGE TARGET"));
}

void ChangeTargetSheet::refreshStatus()
{
    m_status->setText(m_problem.value_or(target()));
    // The line is elided in the middle when too long, so the tooltip carries the whole text.
    m_status->setToolTip(m_status->text());
    if (m_change->accessibleDescription() != m_status->text())
        m_change->setAccessibleDescription(m_status->text());
    // The colour depends on m_problem and the theme, so it can change while the text stays the
    // same.
    m_status->update();
}

void ChangeTargetSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
