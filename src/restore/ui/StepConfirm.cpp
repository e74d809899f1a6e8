/*
 * Builds the review page's widgets once and refills them from the view model whenever its state
 * changes. The constructor lays out the lead sentence, the review table, the policy box and the
 * Preview button in a scroll area, then connects the selection, note and theme signals to sync().
 * rows() turns the selection, settings and notes into label and value pairs, using the static text
 * helpers, which touch no widget. sync() shows those pairs as table rows and writes the question
 * and description for a screen reader from the same state, so screen and speech change together.
 */
#include "restore/ui/StepConfirm.h"

#include "cardui/BaselineRow.h"
#include "core/AppSettings.h"
#include "design/Decoration.h"
#include "design/M8Accessible.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Prompt.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/RestoreUiParts.h"
#include "restore/ui/StepStyle.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>

namespace quillo {

using namespace StepStyle;
using Palette = M8Theme::Palette;

namespace {

// Shared by the policy box and the accessible description, so both keep the same wording.
const QString kPolicyLine = QStringLiteral("Only files OLDER than the backup will be overwritten.");

QFont labelFont()
{
    QFont font = mono(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

// A review row as a reader hears it: a sentence of its own, its label, then its value with the
// middle dots that part it said as a pause ("TARGET DEVICE: /media/M8, BFF-9663."), so that the
// rows read one after the other do not run together.
QString spokenRow(const StepConfirm::Row &content)
{
    // Only the value is trimmed, so that trailing blanks cannot hide its end mark from the test
    // below.
    QString sentence =
        content.label + QStringLiteral(": ") + accessibleSpokenSeparators(content.value).trimmed();
    // A value such as a note may bring its own end mark: "NOTE: Final mix!" stays as it is, while
    // "MODE: Folders" gets a full stop.
    if (!sentence.endsWith(u'.') && !sentence.endsWith(u'!') && !sentence.endsWith(u'?') &&
        !sentence.endsWith(u'\u2026'))
        sentence += u'.';
    return sentence;
}

// A review row: the label and the value, 14 apart, on one first baseline. It reads as one text,
// so that a reader speaks each label with its value.
class ReviewRow : public BaselineRow, public M8Accessible
{
public:
    ReviewRow(LineText *label, WrappedText *value, const QString &spoken)
        : BaselineRow(label, BaselineRow::ascentOf(label), value, BaselineRow::ascentOf(value), 14),
          m_spoken(spoken)
    {}

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleFallbackName() const override { return m_spoken; }
    // The row's own name already holds label and value; showing the children too would have a
    // reader meet the same words again.
    bool accessibleShowsChild(const QWidget *) const override { return false; }

private:
    QString m_spoken;
};

QWidget *reviewRow(const StepConfirm::Row &content)
{
    auto *label = new LineText(content.label, textStyle(labelFont, &Palette::ink3));
    // The same width in every row lines the values up: with the gap of 14 they start 134 from the
    // row's left edge.
    label->setFixedWidth(120);
    // Copied so that the font function below captures a plain bool. `content` refers to an element
    // of m_rows, which the next sync() replaces. The local name hides StepStyle::mono, hence the
    // qualified call.
    const bool mono = content.mono;
    auto *value = new WrappedText(
        content.value, {[mono] { return mono ? StepStyle::mono(11) : typography().bodyFont(); },
                        [] { return ink(&Palette::ink0); }});
    return new ReviewRow(label, value, spokenRow(content));
}

// `block` in the middle of a row. A centring alignment would give it its height for the row's
// whole width, so text that wraps at the block's own width would be cut.
QHBoxLayout *centred(QWidget *block)
{
    QHBoxLayout *line = row(0);
    line->addStretch(1);
    // The large stretch gives the block nearly the whole row until it reaches its maximum width,
    // and the two spacers share what is left. In a row 800 wide, the table with its maximum of 500
    // leaves 150 on either side.
    line->addWidget(block, 100);
    line->addStretch(1);
    return line;
}

QString colourName(QColor Palette::*colour)
{
    // name() gives "#rrggbb" without alpha, a form that both the lead's rich text and the policy
    // box's style sheet accept.
    return ink(colour).name();
}

} // namespace

// `vm` is kept by reference and must outlive the page. The question depends on the restore mode,
// so sync() sets it at the end of construction.
StepConfirm::StepConfirm(RestoreViewModel &vm, QWidget *parent)
    : M8QuestionBox({}, parent), m_vm(vm)
{
    // The review scrolls where the window is too low for it, rather than squashing its rows.
    QVBoxLayout *outer = column(this, 0, 0);
    auto *scroll = new ScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the wrapping texts wrap to the window instead
    // of keeping their preferred width.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    holdControlsOnly(*scroll);
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 16, 16);

    m_lead = new QLabel;
    // sync() writes a styled span into this label, so plain text put into it has to be escaped
    // first.
    m_lead->setTextFormat(Qt::RichText);
    m_lead->setWordWrap(true);
    layout->addWidget(new M8Prompt(m_lead));

    m_table = new M8LCDPanel;
    m_table->setPadding(18);
    m_table->setMaximumWidth(500);
    // A vertical Minimum policy makes the size hint the lower bound, so the layout does not press
    // the panel below the height of its rows.
    m_table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addLayout(centred(m_table));

    // The policy box.
    auto *policy = new QFrame;
    m_policy = policy;
    // The style sheet in sync() selects "#policy" by this name; that keeps the border and fill on
    // the frame and off the labels inside it. Change both together.
    policy->setObjectName(QStringLiteral("policy"));
    // As wide as its lines: the warning stays one line at every text size.
    policy->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    QVBoxLayout *policyColumn = column(policy, 6, 12);
    QHBoxLayout *warning = row(10);
    warning->addStretch(1);
    auto *mark = new LineText(
        QStringLiteral("!"),
        textStyle([] { return typography().font(M8Theme::TextRole::title, QFont::Bold); },
                  &Palette::warn));
    // The warning beside it says what it marks.
    markAsDecoration(*mark);
    warning->addWidget(mark);
    warning->addWidget(new LineText(
        kPolicyLine,
        textStyle([] { return typography().font(M8Theme::TextRole::small, QFont::DemiBold); },
                  &Palette::ink1)));
    warning->addStretch(1);
    policyColumn->addLayout(warning);
    // text() returns a copy, so the label keeps its line break on screen while the accessible name
    // gets a space in its place. sync() reads that name back for the page's description.
    m_policyNote =
        centredText(QStringLiteral("Files that are newer on the SD card will NOT be changed.\n"
                                   "Files not in the backup will be kept on the SD card."),
                    mono(9), ink(&Palette::ink2), 460);
    // Its lines as one sentence after another: a reader's log keeps no line break.
    m_policyNote->setAccessibleName(m_policyNote->text().replace(u'\n', u' '));
    policyColumn->addWidget(m_policyNote, 0, Qt::AlignHCenter);
    layout->addLayout(centred(policy));

    QHBoxLayout *buttons = row(12);
    auto *preview =
        new M8GhostButton(QStringLiteral("Preview"), QStringLiteral("eye"), M8ButtonSize::md);
    preview->setObjectName(QStringLiteral("preview"));
    // The load is requested before the step changes, so it has been asked for by the time the
    // wizard moves to the preview.
    connect(preview, &M8GhostButton::clicked, this, [this] {
        m_vm.loadPreview();
        m_vm.setStep(RestoreViewModel::Step::at(RestoreViewModel::Step::Kind::previewDiff));
    });
    buttons->addStretch(1);
    buttons->addWidget(preview);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Takes up spare height, so the blocks stay together at the top of a tall window.
    layout->addStretch(1);
    scroll->setWidget(content);
    // setWidget() turns the fill on: the step's ground shows through.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // The braced list deduces a single type, so a signal added here needs the same signature as
    // the others; one that differs needs its own connect().
    for (auto signal :
         {&RestoreSelection::selectedTargetChanged, &RestoreSelection::selectedSetChanged,
          &RestoreSelection::selectedVersionChanged, &RestoreSelection::restoreModeChanged,
          &RestoreSelection::availableSongsChanged, &RestoreSelection::isM8VersionChanged})
        connect(&vm.selection(), signal, this, &StepConfirm::sync);
    connect(&vm, &RestoreViewModel::versionNotesChanged, this, &StepConfirm::sync);
    // The lead's word and the rows take their fonts and colours from the theme.
    connect(&Theme::current(), &Theme::changed, this, &StepConfirm::sync);
    // Has to come last: sync() uses the lead, the table, the policy frame and its note without
    // null checks.
    sync();
}

QString StepConfirm::targetText(const std::optional<SDCard> &target)
{
    if (!target)
        return kDash;
    // right(8) counts characters, hyphen included: "1A2B-3C4D" is shown as "A2B-3C4D". An id of
    // eight characters or fewer appears whole.
    return target->mountPath + QStringLiteral(" \u00B7 \u00B7\u00B7\u00B7") +
           target->diskUtilUUID.right(8);
}

QString StepConfirm::selectionText(bool individualSongs, qsizetype roots, qsizetype subpaths)
{
    // Without individual songs, an empty selection falls through to "0 root folder(s)". Subpaths
    // alone still name the roots: 0 and 3 give "0 root folder(s) + 3 subpath(s)".
    if (individualSongs && roots == 0 && subpaths == 0)
        return QStringLiteral("Songs only");
    if (subpaths > 0)
        return QString::number(roots) + QStringLiteral(" root folder(s) + ") +
               QString::number(subpaths) + QStringLiteral(" subpath(s)");
    return QString::number(roots) + QStringLiteral(" root folder(s)");
}

QString StepConfirm::songsText(bool individualSongs, bool hasSongs, int selected,
                               const QStringList &names)
{
    if (!individualSongs)
        return QStringLiteral("Full Songs/ folder");
    if (!hasSongs)
        return QStringLiteral("No songs found in Songs/");
    // At most three names are spelled out: four names end in "+1 more". The leading count comes
    // from `selected`, not from the list, so with no names and a count of 0 the text is "0
    // selected — —".
    QString list;
    if (names.isEmpty())
        list = kDash;
    else if (names.size() <= 3)
        list = names.join(QStringLiteral(", "));
    else
        list = names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" +") +
               QString::number(names.size() - 3) + QStringLiteral(" more");
    return QString::number(selected) + QStringLiteral(" selected \u2014 ") + list;
}

QString StepConfirm::leadEnding(bool foldersMode)
{
    // Both endings begin with a space because they are joined directly to "overwrite". They are
    // plain text, used as they are in the question and escaped for the lead.
    return foldersMode ? QStringLiteral(" matching selected content on the target.")
                       : QStringLiteral(" the target with the full backup contents.");
}

QList<StepConfirm::Row> StepConfirm::rows(const RestoreViewModel &vm)
{
    const bool folders = vm.selection().restoreMode() == RestoreViewModel::RestoreMode::folders;
    const std::optional<BackupSet> &set = vm.selection().selectedSet();
    const std::optional<BackupVersion> &version = vm.selection().selectedVersion();
    // An empty stored label counts as none. A set labelled "Tour" shows "Tour" in SOURCE BACKUP
    // and gets a SET row; without a label its folder name stands in SOURCE BACKUP and the SET row
    // is left out.
    std::optional<QString> label;
    if (set) {
        label = vm.settings().backupSetLabel(set->folderName);
        if (label && label->isEmpty())
            label.reset();
    }
    const QString versionName = version ? version->folderName : kDash;
    const QString setPart = set ? label.value_or(set->folderName) : kDash;

    QList<Row> rows;
    rows.append(
        {QStringLiteral("SOURCE BACKUP"), setPart + QStringLiteral(" \u00B7 ") + versionName});
    rows.append({QStringLiteral("TARGET DEVICE"), targetText(vm.selection().selectedTarget())});
    rows.append({QStringLiteral("MODE"),
                 folders ? QStringLiteral("Folders") : QStringLiteral("Full Backup")});
    if (label)
        rows.append({QStringLiteral("SET"), *label, true});
    rows.append({QStringLiteral("VERSION"), versionName, true});
    const bool individual = vm.selection().restoresIndividualSongs();
    if (folders)
        rows.append({QStringLiteral("SELECTION"),
                     selectionText(individual, vm.selection().selectedFolderPaths().size(),
                                   vm.selection().selectedRestorePaths().size())});
    // Needs an M8 version and folders mode, plus either the Songs folder among the chosen folders
    // or individual songs. A full backup therefore has no SONGS row.
    if (vm.selection().isM8Version() && folders &&
        (vm.selection().selectedFolderNames().contains(kSongsFolder) || individual))
        rows.append(
            {QStringLiteral("SONGS"),
             songsText(individual, !vm.selection().availableSongs().isEmpty(),
                       vm.selection().selectedSongs(), vm.selection().selectedSongNames())});
    // Missing samples alone are enough for this row, so that they are not passed over: it then
    // starts with "0 referenced sample(s)".
    const ResolvedReferences samples = vm.selection().referencedSamples();
    if (!samples.found.isEmpty() || !samples.missing.isEmpty())
        rows.append({QStringLiteral("AUTO SAMPLES"),
                     QString::number(samples.found.size()) +
                         QStringLiteral(" referenced sample(s)") +
                         RestoreUi::samplesNotFound(samples.missing.size())});
    if (version) {
        // Notes are looked up by the version's url. A version without an entry gets no NOTE row.
        const auto note = vm.versionNotes().constFind(version->url);
        if (note != vm.versionNotes().constEnd())
            rows.append({QStringLiteral("NOTE"), *note});
    }
    return rows;
}

void StepConfirm::sync()
{
    const bool folders = m_vm.selection().restoreMode() == RestoreViewModel::RestoreMode::folders;
    // "overwrite": role 3 bold in mono, role 4 semibold in sans; the rest takes the prompt's font.
    const bool mono = typography().mode == M8Theme::TypeMode::mono;
    // The span states its font in points, so this font must have a point size; pointSizeF() gives
    // -1 for one set in pixels.
    const QFont word = mono ? typography().font(M8Theme::TextRole::body, QFont::Bold)
                            : typography().font(M8Theme::TextRole::title, QFont::DemiBold);
    // Each arg() fills the lowest markers still left, so the calls must follow the order of the
    // numbers: colour and family, size, weight, ending.
    m_lead->setText(QStringLiteral("Review and start. This will <span style=\"color:%1; "
                                   "font-family:'%2'; font-size:%3pt; font-weight:%4\">"
                                   "overwrite</span>%5")
                        .arg(colourName(&Palette::err), word.family())
                        .arg(word.pointSizeF())
                        .arg(int(word.weight()))
                        .arg(leadEnding(folders).toHtmlEscaped()));

    QColor fill = ink(&Palette::warn);
    fill.setAlphaF(0.1f);
    // HexArgb is needed for the tint: the default name() would drop the alpha and paint the box in
    // the solid warning colour.
    m_policy->setStyleSheet(QStringLiteral("#policy { background: %1; border: 1px solid %2; "
                                           "border-radius: 6px; }")
                                .arg(fill.name(QColor::HexArgb), colourName(&Palette::warn)));
    // The note was created with a fixed font and colour rather than functions that supply them, so
    // a theme change reaches it only through these lines.
    m_policyNote->setFont(StepStyle::mono(9));
    QPalette notePalette = m_policyNote->palette();
    notePalette.setColor(QPalette::WindowText, ink(&Palette::ink2));
    m_policyNote->setPalette(notePalette);

    m_rows = rows(m_vm);
    // The number of rows varies with the state, so the table is built anew each time instead of
    // being updated row by row.
    auto *table = new QWidget;
    QVBoxLayout *layout = column(table, 8, 0);
    for (const Row &content : m_rows)
        layout->addWidget(reviewRow(content));
    m_table->setContent(table);

    // The review as a reader hears it with the question: the rows, then the policy.
    setQuestion(QStringLiteral("Review and start. This will overwrite") + leadEnding(folders));
    QStringList review;
    for (const Row &content : std::as_const(m_rows))
        review << content.label + QStringLiteral(": ") + content.value;
    review << kPolicyLine << m_policyNote->accessibleName();
    setAccessibleDescription(review.join(QStringLiteral(". ")));
}

} // namespace quillo
