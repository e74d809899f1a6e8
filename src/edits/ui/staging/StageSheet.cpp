/*
 * Builds the form that stages a trimmed sample or a file of this computer, and keeps its widgets
 * in step with the sheet's state. Showing it starts prepareTargets(), which leads through
 * readTargets() and a worker to preparedTargets() on the GUI thread and then, for a sample of a
 * version, to the song check. Changes of name, folder or mode run validateTarget(), which ends in
 * refresh(), where the widgets are redrawn from the members. The stage button calls
 * requestStage(), which asks first when an overwrite has known users; stage() then sends a
 * snapshot of the state to the staging workers and emits staged() on success.
 */
#include "edits/ui/staging/StageSheet.h"

#include "core/AppSettings.h"
#include "core/BackupSet.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8TextField.h"
#include "design/components/WrappedText.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditNames.h"
#include "edits/EditPathValidator.h"
#include "edits/staging/StagingFolders.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "edits/ui/staging/StagingFormatNote.h"
#include "edits/ui/staging/StagingSheetFrame.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {

using PaletteColour = StagingSheetFrame::PaletteColour;
constexpr auto stageInk = &StagingSheetFrame::ink;
std::function<QFont()> stageMono(double base, QFont::Weight weight)
{
    return StagingSheetFrame::mono(base, weight);
}
constexpr auto stageThemed = &StagingSheetFrame::themed;

LineText *stageLine(const QString &text, std::function<QFont()> font, PaletteColour colour,
                    Qt::TextElideMode elide = Qt::ElideNone)
{
    return StagingSheetFrame::line(text, std::move(font), colour, elide);
}

QVBoxLayout *stageColumn(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A rounded box tinted with one palette colour: filled at 0.08, outlined at 0.4.
class StageToneBox : public QWidget
{
public:
    explicit StageToneBox(PaletteColour colour) : m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = stageInk(m_colour);
        QColor edge = fill;
        fill.setAlphaF(0.08);
        edge.setAlphaF(0.4);
        // Inset by half a pixel so the one-pixel outline lies wholly inside the widget; on the
        // bare rect its outer half would be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
    }

private:
    PaletteColour m_colour;
};

// A tone box holding a mark ("✓", "!") beside a column; the column is returned.
QVBoxLayout *markedBox(StageToneBox *box, const QString &mark, PaletteColour colour)
{
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    LineText *markLine =
        stageLine(mark, stageThemed(M8Theme::TextRole::small, QFont::Bold), colour);
    // Fixed in width, so the spare room goes to the column of texts.
    markLine->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(markLine, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    row->addLayout(texts, 1);
    return texts;
}

QWidget *busyRow(BusyIndicator *busy, LineText *text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(busy);
    layout->addWidget(text, 1);
    return row;
}

bool isWavPath(const QString &path)
{
    // Goes by the suffix alone, in any case: "Kick.WAV" counts, and the content is not read.
    return QFileInfo(path).suffix().toLower() == u"wav";
}

// The last component of a card path, and its parent folder unless that is empty or "/".
std::pair<QString, std::optional<QString>> nameAndFolder(const QString &path)
{
    // "/Samples/Kicks/a.wav" gives "a.wav" and "/Samples/Kicks". "/a.wav" and "a.wav" both give
    // "a.wav" without a folder, which tells the caller to keep the one it has.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    const QString folder = slash > 0 ? path.left(slash) : QString();
    if (folder.isEmpty() || folder == u"/")
        return {name, std::nullopt};
    return {name, folder};
}

// The first variant of `start` with `suffix` that `taken` does not hold and, with a version
// folder, nothing stands at in it; none when all 99 are taken.
std::optional<QString> freeVariant(const QString &start, QSet<QString> taken, const QString &suffix,
                                   const std::optional<QString> &version)
{
    // Running out of names arrives as an exception and leaves as an empty result. `taken` is a
    // copy, so names added during the search do not reach the caller's set.
    try {
        for (;;) {
            const QString candidate = EditNameSuggester::suggestVariantName(start, taken, suffix);
            if (!version || !existsOnCard(candidate, *version, false))
                return candidate;
            // Something stands at this name in the version folder although the set did not list
            // it, so it is noted before the next name is asked for.
            taken.insert(candidate);
        }
    } catch (const EditNameSuggester::Error &) {
        return std::nullopt;
    }
}

// The variant name of a sample of a version when none is free: its stem with `suffix`, in the
// folder the field holds.
std::pair<QString, std::optional<QString>> firstVariant(const QString &sampleRelPath,
                                                        const QString &suffix)
{
    // Cuts only the last extension: "/Samples/Kick.v2.wav" with "_trim" gives "Kick.v2_trim.wav".
    // The result may well be taken, and validateTarget() then reports that under the field.
    return {QFileInfo(sampleRelPath.section(u'/', -1)).completeBaseName() + suffix +
                QStringLiteral(".wav"),
            std::nullopt};
}

// StageSheet::setBetweenSetReadsForTests; GUI thread.
std::function<void()> &betweenSetReads()
{
    static std::function<void()> hook;
    return hook;
}

QString slicedSuffix(const std::optional<int> &sliceNumber, const QString &whole)
{
    // A slice number wins over `whole`: slice 3 gives "_slice3".
    return sliceNumber ? QStringLiteral("_slice") + QString::number(*sliceNumber) : whole;
}

// Where the name search for a file of this computer starts: its default target, or for a slice
// that target's stem with the slice's number, as a WAV in the same folder.
QString macStart(const QString &defaultTarget, const std::optional<int> &sliceNumber)
{
    if (!sliceNumber)
        return defaultTarget;
    // "/Samples/loop.aif" as slice 3 becomes "/Samples/loop_slice3.wav". A dot at the start of the
    // name is no extension, so ".loop" keeps its whole name as the stem.
    const qsizetype slash = defaultTarget.lastIndexOf(u'/');
    QString stem = defaultTarget.mid(slash + 1);
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot > 0)
        stem.truncate(dot);
    return defaultTarget.left(slash + 1) + stem + slicedSuffix(sliceNumber, {}) +
           QStringLiteral(".wav");
}

} // namespace

// What the worker of readTargets() hands back to the GUI thread. When edits.error is set the
// search was not run and the proposal is empty, so the error has to be looked at first.
struct StageSheet::Prepared {
    SetEdits edits;
    QStringList cardFolders; // of a file of this computer: the newest version's
    std::pair<QString, std::optional<QString>> proposal;
};

// Builds the widgets of both modes once; refresh() later only shows, hides and fills them.
// `inputs` is moved from in the initialiser list, so the body reads m_inputs. The settings are
// held by address and must outlive the sheet.
StageSheet::StageSheet(Inputs inputs, ModelWorkers &stagingWorkers, const AppSettings &settings,
                       QWidget *parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_stagingWorkers(stagingWorkers),
      m_settings(&settings)
{
    KeyboardFocus::handBackOnHide(*this);
    const bool fromMac = m_inputs.macContext.has_value();
    setWindowTitle(fromMac ? kMacTitle : QStringLiteral("Stage Sample Edit"));
    const StagingSheetFrame frame = StagingSheetFrame::build(this, fromMac ? kMacTitle : kTitle);
    // refresh() reaches the stage button through this copy, so it has to exist before the first
    // refresh() at the end of the constructor.
    m_frame = std::make_unique<StagingSheetFrame>(frame);
    m_cancel = frame.cancel;
    m_stage = frame.stage;
    auto *content = new QWidget;
    auto *form = stageColumn(content, 16);
    frame.addToForm(content);

    m_modeSwitch = new M8Segmented;
    // The option values are the EditMode numbers, which the selectionChanged handler casts back.
    m_modeSwitch->setOptions(
        {{int(EditMode::saveAsNew), QStringLiteral("SAVE AS NEW"), {}, false},
         {int(EditMode::overwrite), QStringLiteral("REPLACE ORIGINAL"), {}, false}});
    m_modeSwitch->setSelection(int(m_mode));
    m_modeSwitch->setAccessibleName(QStringLiteral("Mode"));
    form->addWidget(m_modeSwitch);
    auto *formatNote = new StagingFormatNote;
    form->addWidget(formatNote);
    // A file of this computer: where it came from, and only ever a new file.
    if (fromMac) {
        frame.header->addStretch(1);
        frame.header->addWidget(stageLine(badge(m_inputs.macContext->generator),
                                          StagingSheetFrame::mono(9, QFont::Bold, 1),
                                          &M8Theme::Palette::ink2));
        // With the switch hidden the mode stays SAVE AS NEW; setMode() refuses the other one for
        // such a file as well.
        m_modeSwitch->hide();
        formatNote->hide();
        form->addWidget(
            new WrappedText(explanation(), {stageThemed(M8Theme::TextRole::small, QFont::Normal),
                                            [] { return stageInk(&M8Theme::Palette::ink1); }}));
    }

    // SAVE AS NEW: the name, its status, the folder.
    m_newSection = new QWidget;
    auto *newColumn = stageColumn(m_newSection, 12);
    auto *nameBlock = new QWidget;
    auto *nameColumn = stageColumn(nameBlock, 4);
    const auto label = &StagingSheetFrame::sectionLabel;
    nameColumn->addWidget(label(QStringLiteral("NEW FILENAME")));
    m_nameField = new M8TextField(std::nullopt, QStringLiteral("finding a free name\u2026"));
    // Named by its label: the prompt goes once the name is found.
    StagingSheetFrame::nameField(m_nameField, QStringLiteral("New filename"));
    nameColumn->addWidget(m_nameField);
    // The test is read when the field is painted, so a change of m_nameError shows only after an
    // update(), which refresh() asks for.
    StagingSheetFrame::outlineWhenFailing(m_nameField, [this] { return m_nameError.has_value(); });
    m_nameBusy = new BusyIndicator;
    // The error in err, the path in ink3.
    m_nameStatus = new LineText({}, {stageMono(9, QFont::Normal),
                                     [this] {
                                         // While a name is being sought the line carries the
                                         // search text, so an error left from before must not
                                         // colour it.
                                         return stageInk(m_nameError && !m_isFindingName
                                                             ? &M8Theme::Palette::err
                                                             : &M8Theme::Palette::ink3);
                                     },
                                     Qt::ElideMiddle});
    nameColumn->addWidget(busyRow(m_nameBusy, m_nameStatus));
    newColumn->addWidget(nameBlock);
    auto *folderBlock = new QWidget;
    auto *folderColumn = stageColumn(folderBlock, 4);
    folderColumn->addWidget(label(QStringLiteral("FOLDER")));
    // Starts with the default folder as its single offer; the real list comes with
    // preparedTargets().
    m_picker = new SampleFolderPicker({m_targetFolder}, m_targetFolder);
    folderColumn->addWidget(m_picker);
    LineText *folderRule =
        stageLine(QStringLiteral("Must start with /Samples/"),
                  stageThemed(M8Theme::TextRole::micro, QFont::Normal), &M8Theme::Palette::ink3);
    folderRule->setVisible(!fromMac);
    folderColumn->addWidget(folderRule);
    newColumn->addWidget(folderBlock);
    form->addWidget(m_newSection);

    // REPLACE ORIGINAL: the source, who uses it.
    m_replaceSection = new QWidget;
    auto *replaceColumn = stageColumn(m_replaceSection, 12);
    m_formatNote =
        stageLine(QStringLiteral("Trims are exported as WAV. Use Save as New for this source "
                                 "format."),
                  stageThemed(M8Theme::TextRole::micro, QFont::Normal), &M8Theme::Palette::warn);
    replaceColumn->addWidget(m_formatNote);
    auto *sourceBlock = new QWidget;
    auto *sourceColumn = stageColumn(sourceBlock, 4);
    sourceColumn->addWidget(label(QStringLiteral("SOURCE = TARGET")));
    sourceColumn->addWidget(stageLine(m_inputs.sampleRelPath, stageMono(11, QFont::Normal),
                                      &M8Theme::Palette::ink1, Qt::ElideMiddle));
    m_usageBusy = new BusyIndicator;
    m_usageLine = stageLine({}, stageThemed(M8Theme::TextRole::micro, QFont::Normal),
                            &M8Theme::Palette::ink2);
    sourceColumn->addWidget(busyRow(m_usageBusy, m_usageLine));
    auto *safe = new StageToneBox(&M8Theme::Palette::ok);
    markedBox(safe, QStringLiteral("\u2713"), &M8Theme::Palette::ok)
        ->addWidget(stageLine(
            QStringLiteral("NO SONG OR INSTRUMENT USES THIS SAMPLE \u2014 REPLACE IS SAFE."),
            stageThemed(M8Theme::TextRole::caption, QFont::DemiBold), &M8Theme::Palette::ok,
            Qt::ElideRight));
    // The safe box and the warning box exclude each other, and both stay hidden until the song
    // check has succeeded.
    m_safeBox = safe;
    sourceColumn->addWidget(m_safeBox);
    auto *warning = new StageToneBox(&M8Theme::Palette::warn);
    QVBoxLayout *warningTexts = markedBox(warning, QStringLiteral("!"), &M8Theme::Palette::warn);
    m_warningHeader = stageLine({}, stageThemed(M8Theme::TextRole::caption, QFont::DemiBold),
                                &M8Theme::Palette::warn, Qt::ElideRight);
    warningTexts->addWidget(m_warningHeader);
    auto *rows = new QWidget;
    // Emptied and refilled by refresh() whenever there are users to list, so nothing else should
    // be put in this column.
    m_warningRows = stageColumn(rows, 2);
    warningTexts->addWidget(rows);
    m_warningBox = warning;
    sourceColumn->addWidget(m_warningBox);
    replaceColumn->addWidget(sourceBlock);
    form->addWidget(m_replaceSection);

    auto *pending = new StageToneBox(&M8Theme::Palette::warn);
    auto *pendingRow = new QHBoxLayout(pending);
    pendingRow->setContentsMargins(8, 8, 8, 8);
    pendingRow->setSpacing(8);
    LineText *pendingMark =
        stageLine(QStringLiteral("!"), stageThemed(M8Theme::TextRole::small, QFont::Bold),
                  &M8Theme::Palette::warn);
    pendingMark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pendingRow->addWidget(pendingMark, 0, Qt::AlignTop);
    pendingRow->addWidget(stageLine(kPendingWarning,
                                    stageThemed(M8Theme::TextRole::caption, QFont::DemiBold),
                                    &M8Theme::Palette::warn, Qt::ElideRight),
                          1);
    m_pendingBox = pending;
    form->addWidget(m_pendingBox);

    m_errorLine = new WrappedText({}, {stageThemed(M8Theme::TextRole::caption, QFont::Normal),
                                       [] { return stageInk(&M8Theme::Palette::err); }});
    form->addWidget(m_errorLine);

    connect(m_cancel, &M8GhostButton::clicked, this, &QDialog::reject);
    connect(m_stage, &M8PrimaryButton::clicked, this, &StageSheet::requestStage);
    connect(m_modeSwitch, &M8Segmented::selectionChanged, this,
            [this](const QVariant &value) { setMode(EditMode(value.toInt())); });
    connect(m_nameField, &M8TextField::textEdited, this, &StageSheet::setProposedName);
    // setTargetFolder() passes the folder back to the picker, which ignores it because it already
    // holds that value.
    connect(m_picker, &SampleFolderPicker::folderChanged, this, &StageSheet::setTargetFolder);
    // Fonts and colours are given as functions or read while painting, so a new theme needs a
    // repaint and no rebuilding.
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

// Defined here, where StagingSheetFrame is a complete type, as the unique_ptr in m_frame needs to
// delete it.
StageSheet::~StageSheet() = default;

void StageSheet::setMode(EditMode mode)
{
    // A file of this computer has no original on the card to replace, so any mode but saveAsNew is
    // ignored for it.
    if (mode == m_mode || (m_inputs.macContext && mode != EditMode::saveAsNew))
        return;
    m_mode = mode;
    m_modeSwitch->setSelection(int(mode));
    // Needed on every switch: a name error belongs to SAVE AS NEW only and has to go or come back
    // with the mode.
    validateTarget();
}

void StageSheet::setProposedName(const QString &name)
{
    if (name == m_proposedName)
        return;
    m_proposedName = name;
    // Text that came from the field is not written back to it, which leaves the cursor alone while
    // typing.
    if (m_nameField->text() != name)
        m_nameField->setText(name);
    validateTarget();
}

void StageSheet::setTargetFolder(const QString &folder)
{
    if (folder == m_targetFolder)
        return;
    m_targetFolder = folder;
    m_picker->setFolder(folder);
    validateTarget();
}

bool StageSheet::stageDisabled() const
{
    // These three block both modes. The song check blocks only an overwrite, so SAVE AS NEW can be
    // staged while it still runs or after it failed.
    if (m_isStaging || m_isFindingName || m_preparationFailed)
        return true;
    // The target of an overwrite is the source's own path and the export is WAV, so a source with
    // another suffix cannot be replaced.
    if (m_mode == EditMode::overwrite)
        return !isWavPath(m_inputs.sampleURL) || m_isCheckingSongs || m_songCheckFailed;
    return m_nameError.has_value() || m_proposedName.isEmpty() || m_targetFolder.isEmpty();
}

std::optional<EditEntry> StageSheet::pendingOverwrite() const
{
    // Searches the full list of pending edits, including the one being replaced, which
    // m_pendingPaths leaves out.
    for (const EditEntry &entry : m_pendingEntries) {
        if (entry.mode == EditMode::overwrite &&
            PathRules::sameCardPath(entry.sourceRelativePath, m_inputs.sampleRelPath))
            return entry;
    }
    return std::nullopt;
}

QString StageSheet::targetPath() const
{
    QString name = m_proposedName;
    // For a file of this computer only the last component of the typed text counts, and stem and
    // extension are made safe separately so the dot between them survives: "Kicks/My loop.wav" is
    // handled as "My loop" and "wav". With the dot first or last, as in ".wav" or "loop.", the
    // component is treated as one piece.
    if (m_inputs.macContext) {
        const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
        const QString component = parts.isEmpty() ? QString() : parts.last();
        const qsizetype dot = component.lastIndexOf(u'.');
        name = dot > 0 && dot < component.size() - 1
                   ? sanitizedFileName(component.left(dot)) + u'.' +
                         sanitizedFileName(component.mid(dot + 1))
                   : sanitizedFileName(component);
    }
    return PathRules::normalCardPath(m_targetFolder + u'/' + name);
}

QString StageSheet::sourceRelativePath() const
{
    // A file of this computer has no card path, so the placeholder takes its place both in
    // validation and in the request.
    return m_inputs.macContext ? m_inputs.macContext->placeholderPath : m_inputs.sampleRelPath;
}

std::optional<QString> StageSheet::newestVersion() const
{
    if (!m_inputs.macContext || m_inputs.macContext->backupSet.versions.isEmpty())
        return std::nullopt;
    // Takes the first entry, so the set's versions must be ordered newest first. An empty set
    // gives nothing, and the name search then skips its look at the disk.
    return m_inputs.macContext->backupSet.versions.first().url;
}

QString StageSheet::badge(const std::optional<GeneratorInfo> &generator)
{
    if (!generator)
        return QStringLiteral("FROM FOLDER");
    // There is no default case: tfmxRender leaves the switch for the last return, and so would a
    // kind that has no case here.
    switch (generator->kind) {
    case GeneratorInfo::Kind::moduleRender:
    case GeneratorInfo::Kind::moduleSample:
        return QStringLiteral("FROM MODULE");
    case GeneratorInfo::Kind::sidRender:
        return QStringLiteral("FROM SID");
    case GeneratorInfo::Kind::archiveFile:
        return QStringLiteral("FROM ") + EditStagingService::archiveBadge(generator->sourcePath);
    case GeneratorInfo::Kind::tfmxRender:
        break;
    }
    return QStringLiteral("FROM TFMX");
}

QString StageSheet::explanation() const
{
    return QStringLiteral("A new file on ") + cardName() +
           QStringLiteral(". The file on this computer is not changed.");
}

QString StageSheet::cardName() const
{
    // For a sample of a version there is no BackupSet at hand, so one is made with just the folder
    // name and the volume name derived from it. The settings lookup can rely on those two fields
    // only.
    BackupSet set;
    if (m_inputs.macContext) {
        set = m_inputs.macContext->backupSet;
    } else {
        set.folderName = m_inputs.backupContext.backupRootName;
        set.volumeName = BackupSet::volumeNameFromFolderName(set.folderName);
    }
    return m_settings ? m_settings->cardName(set) : set.volumeName;
}

QString StageSheet::stagedText(const EditStagingService::Request &request) const
{
    // For the target "/Samples/Kick_trim.wav" the text begins "Staged Kick_trim.wav for " and ends
    // with the card's name.
    return QStringLiteral("Staged ") + request.targetRelativePath.section(u'/', -1) +
           QStringLiteral(" for ") + cardName();
}

void StageSheet::validateTarget()
{
    // Runs after each change to name, folder, mode or the known paths. The checks go from the
    // single name through the path lengths to clashes with other files, and the first one to throw
    // supplies the text. An overwrite has no name to check, so for it the error is just cleared.
    m_nameError.reset();
    if (m_mode == EditMode::saveAsNew) {
        try {
            // A typed name is taken as it is; one for a file of this computer is made safe first.
            const QString target = targetPath();
            EditPathValidator::validateComponent(m_inputs.macContext ? target.section(u'/', -1)
                                                                     : m_proposedName);
            EditStagingService::checkCardNameLengths(target);
            EditNameSuggester::validateNewTarget(target, sourceRelativePath(), m_backupPaths,
                                                 m_pendingPaths, newestVersion());
        } catch (const UserFacingError &error) {
            m_nameError = error.text();
        }
    }
    refresh();
}

// Collects the members into a value of its own, so that later changes in the sheet do not alter
// what is being staged.
EditStagingService::Request StageSheet::request() const
{
    EditStagingService::Request r;
    r.source = m_inputs.sampleURL;
    r.range = m_inputs.trimRange;
    r.originalDuration = m_inputs.fullDuration;
    r.mode = m_mode;
    r.sourceVersionFolder = m_inputs.macContext ? QStringLiteral("mac-folder")
                                                : m_inputs.backupContext.sourceVersionFolder;
    r.sourceRelativePath = sourceRelativePath();
    // An overwrite aims at the sample itself, whatever name and folder the hidden section holds.
    r.targetRelativePath = m_mode == EditMode::overwrite ? m_inputs.sampleRelPath : targetPath();
    r.backupRootName = m_inputs.macContext ? m_inputs.macContext->backupSet.folderName
                                           : m_inputs.backupContext.backupRootName;
    r.affectedSongs = m_affectedSongs;
    r.replacingEditID = m_inputs.replacingEditID;
    // Staging a second overwrite of the same sample takes the place of the pending one instead of
    // queueing beside it. An edit ID given by the caller goes first.
    if (!r.replacingEditID && m_mode == EditMode::overwrite) {
        if (const std::optional<EditEntry> pending = pendingOverwrite())
            r.replacingEditID = pending->id;
    }
    r.backupPaths = m_backupPaths.values();
    r.processing = m_inputs.processing;
    r.dither = !m_settings || m_settings->ditherOnExport();
    // For a file of this computer the list of backup paths is dropped and the newest version
    // folder is sent in its stead; it is empty when the set has no versions.
    if (m_inputs.macContext) {
        r.backupPaths.clear();
        r.isFromMacFolder = true;
        r.newestVersionURL = newestVersion();
        r.generator = m_inputs.macContext->generator;
    }
    return r;
}

QString StageSheet::confirmationTitle() const
{
    return QStringLiteral("Really replace ") + m_inputs.sampleRelPath.section(u'/', -1) +
           QStringLiteral("?");
}

QString StageSheet::confirmationMessage() const
{
    return EditStagingService::songInstrumentSummary(m_affectedSongs) +
           QStringLiteral(" may break if the original is replaced.");
}

void StageSheet::requestStage()
{
    if (m_isStaging)
        return;
    // An empty list can also mean that the song check is still running or has failed; stage()
    // turns an overwrite away in both cases, so no question is needed here.
    if (m_mode == EditMode::overwrite && !m_affectedSongs.isEmpty()) {
        confirmOverwrite();
        return;
    }
    stage();
}

M8ConfirmDialog *StageSheet::confirmation() const
{
    return m_confirmation;
}

void StageSheet::confirmOverwrite()
{
    // One question at a time, and none for an edit that stage() would turn away.
    if (m_confirmation || stageDisabled())
        return;
    auto *asked = new M8ConfirmDialog(confirmationTitle(), confirmationMessage(),
                                      QStringLiteral("Overwrite"), QStringLiteral("Cancel"), this);
    asked->setWindowModality(Qt::WindowModal);
    m_confirmation = asked;
    // The dialog is deleted later because this runs inside one of its own signals, and deleting
    // the sender there would pull it away from under the call.
    const auto close = [asked] {
        asked->hide();
        asked->deleteLater();
    };
    connect(asked, &M8ConfirmDialog::confirmed, this, [this, close] {
        close();
        // Calls stage() directly; requestStage() would find the same users and ask again.
        stage();
    });
    connect(asked, &M8ConfirmDialog::cancelled, this, close);
    asked->show();
}

void StageSheet::stage()
{
    // Checked again even after a confirmation, since a worker's result can change the state while
    // the question is open.
    if (stageDisabled())
        return;
    // Set before the request is handed over, so the refresh() below disables the button and a
    // second click finds stageDisabled() true.
    m_isStaging = true;
    m_stageError.reset();
    refresh();
    const EditStagingService::Request sent = request();
    StagingSheetFrame::runStaging(
        m_stagingWorkers, m_inputs.store, sent, this,
        [this, told = stagedText(sent)](const std::optional<QString> &failure) {
            // On failure the sheet stays usable: the text shows in the error line and the button
            // works again. The state is settled and redrawn before staged() goes out, so a
            // listener finds the sheet at rest.
            m_stageError = failure;
            m_isStaging = false;
            refresh();
            if (!failure)
                Q_EMIT staged(told);
        });
}

std::pair<QString, std::optional<QString>>
StageSheet::proposal(const QString &sampleRelPath, const QSet<QString> &taken,
                     const std::optional<int> &sliceNumber)
{
    // Looks for a free name in `taken` alone and not on disk, since no version folder is passed.
    // Without a slice number the suffix is "_trim"; slice 2 gives "_slice2".
    const QString suffix = slicedSuffix(sliceNumber, QStringLiteral("_trim"));
    if (const std::optional<QString> free = freeVariant(sampleRelPath, taken, suffix, std::nullopt))
        return nameAndFolder(*free);
    return firstVariant(sampleRelPath, suffix);
}

StageSheet::SetEdits StageSheet::readSetEdits(const std::function<QList<EditEntry>()> &pending,
                                              const std::function<QStringList()> &applied,
                                              bool fromMac)
{
    SetEdits edits;
    try {
        // Pending is read before applied. An edit that moves from one list to the other between
        // the two reads is then still seen in the first; read the other way round, it could be
        // missing from both.
        edits.pending = pending();
    } catch (...) {
        // Without the pending edits no name can be called free, so the applied ones are not even
        // read. failureText() gets the current exception, which exists only inside the handler.
        edits.error = EditStagingService::failureText(std::current_exception());
        return edits;
    }
    try {
        edits.applied = applied();
    } catch (...) {
        // A sample of a version goes on without them: its taken set lacks the applied targets.
        if (fromMac)
            edits.error = EditStagingService::failureText(std::current_exception());
    }
    return edits;
}

void StageSheet::setBetweenSetReadsForTests(std::function<void()> hook)
{
    // readTargets() copies the hook when it starts its worker, so one set later has no effect on a
    // search already under way.
    betweenSetReads() = std::move(hook);
}

QStringList StageSheet::usageReport(const QStringList &affectedSongs)
{
    // The first line is the heading, then come up to kShownUsers file names, then a count of the
    // rest: two users beyond the limit give "+ 2 MORE…". refresh() depends on this order.
    QStringList lines{EditStagingService::songInstrumentSummary(affectedSongs).toUpper() +
                      QStringLiteral(" USE THIS SAMPLE \u2014 OVERWRITE MAY BREAK:")};
    for (qsizetype i = 0; i < std::min<qsizetype>(kShownUsers, affectedSongs.size()); ++i)
        lines << QStringLiteral("  ") + affectedSongs[i].section(u'/', -1);
    if (affectedSongs.size() > kShownUsers)
        lines << QStringLiteral("  + ") + QString::number(affectedSongs.size() - kShownUsers) +
                     QStringLiteral(" MORE\u2026");
    return lines;
}

QStringList StageSheet::folderChoices() const
{
    return StagingFolders::sampleFolderChoices(m_sampleFolders, m_folderFiles);
}

void StageSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing prepares afresh. A name already in the field is kept, as preparedTargets()
    // fills in only an empty one.
    prepareTargets();
    // Opens on its first control, not on whatever the focus chain met first.
    if (!focusWidget())
        KeyboardFocus::moveInto(*this);
}

bool StageSheet::focusNextPrevChild(bool next)
{
    return KeyboardFocus::focusNext(*this, next);
}

void StageSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), stageInk(&M8Theme::Palette::bg0));
}

// Starts a new round of lookups. The flags are set before anything asynchronous begins, so the
// stage button is blocked from the first moment.
void StageSheet::prepareTargets()
{
    // A new showing drops what the last one still awaited.
    m_startup = std::make_unique<ModelWorkers>(this);
    m_isFindingName = true;
    m_isCheckingSongs = !m_inputs.macContext;
    m_preparationFailed = false;
    m_songCheckFailed = false;
    refresh();

    const QPointer<StageSheet> sheet(this);
    // The address marks this round: a callback that finds another object in m_startup belongs to
    // an earlier showing and must do nothing.
    ModelWorkers *startup = m_startup.get();
    if (!m_inputs.macContext && m_inputs.version) {
        m_inputs.version.readTree([sheet, startup](const StagingVersionReader::Tree &tree) {
            if (sheet && sheet->m_startup.get() == startup)
                sheet->readTargets(tree);
        });
    } else {
        // Without a version folder to read, the search goes on at once with an empty tree.
        readTargets({});
    }
}

// The set's pending and applied edits, and the first free name among them and `tree` (for a file
// of this computer, and the newest version on disk): off the GUI thread.
void StageSheet::readTargets(const StagingVersionReader::Tree &tree)
{
    m_backupPaths = tree.cardPaths;
    m_sampleFolders = tree.sampleFolders;
    const std::optional<MacStagingContext> &mac = m_inputs.macContext;
    // A file of this computer starts from its default target, a sample from itself.
    const QString start = m_inputs.fixedTarget ? *m_inputs.fixedTarget
                          : mac                ? macStart(mac->defaultTarget, m_inputs.sliceNumber)
                                               : m_inputs.sampleRelPath;
    const QString suffix = m_inputs.fixedTarget || mac
                               ? QString()
                               : slicedSuffix(m_inputs.sliceNumber, QStringLiteral("_trim"));
    const QPointer<StageSheet> sheet(this);
    // The worker gets copies of all it needs and does not touch the sheet, whose members belong to
    // the GUI thread. Only the second function, which receives the result, uses the sheet, and
    // only if it still exists.
    m_startup->run(
        [store = m_inputs.store,
         set = mac ? mac->backupSet.folderName : m_inputs.backupContext.backupRootName,
         version = newestVersion(), replacing = m_inputs.replacingEditID, taken = tree.cardPaths,
         start, suffix, search = !m_inputs.fixedTarget, fromMac = mac.has_value(),
         between = betweenSetReads()](std::stop_token) {
            Prepared prepared;
            // Reading the folders goes to the disk, so it is done here on the worker. A set
            // without versions offers just "/Samples".
            if (fromMac)
                prepared.cardFolders =
                    version ? StagingFolders::cardFolders(*version) : QStringList{"/Samples"};
            prepared.edits = readSetEdits([&] { return store->pendingEdits(set); },
                                          [&] {
                                              if (between)
                                                  between();
                                              return store->appliedTargets(set);
                                          },
                                          fromMac);
            // With the set unread no name is proposed; preparedTargets() shows the error instead.
            if (prepared.edits.error)
                return prepared;
            // Keys are normalised and lower-cased, so names that differ only in case clash:
            // "/Samples/Kick.WAV" is held as "/samples/kick.wav".
            QSet<QString> all = taken;
            for (const EditEntry &edit : std::as_const(prepared.edits.pending)) {
                // The edit being replaced gives up its target, so its own name counts as free for
                // its successor.
                if (!replacing || edit.id != *replacing)
                    all.insert(PathRules::normalCardPath(edit.targetRelativePath).toLower());
            }
            for (const QString &path : std::as_const(prepared.edits.applied))
                all.insert(PathRules::normalCardPath(path).toLower());
            // A fixed target is taken over without a search, even if it is in use;
            // validateTarget() judges it later.
            const std::optional<QString> free =
                search ? freeVariant(start, all, suffix, version) : start;
            // With every name taken, a file of this computer keeps its start, which then says
            // why it cannot be used; a sample of a version gets its first variant.
            prepared.proposal = free      ? nameAndFolder(*free)
                                : fromMac ? nameAndFolder(start)
                                          : firstVariant(start, suffix);
            return prepared;
        },
        [sheet](const Prepared &prepared) {
            if (sheet)
                sheet->preparedTargets(prepared);
        });
}

void StageSheet::preparedTargets(const Prepared &prepared)
{
    const SetEdits &edits = prepared.edits;
    // Read before any failure of the applied targets, so a typed name is checked against them.
    m_pendingEntries = edits.pending;
    m_pendingPaths.clear();
    for (const EditEntry &entry : edits.pending) {
        if (!m_inputs.replacingEditID || entry.id != *m_inputs.replacingEditID)
            m_pendingPaths.insert(PathRules::normalCardPath(entry.targetRelativePath));
    }
    if (edits.error) {
        // The proposal is empty in this case, so neither name nor folder offers are touched.
        m_stageError = edits.error;
        // A sample of a version stays blocked; for a file of this computer the empty name
        // blocks it until a typed one passes.
        m_preparationFailed = !m_inputs.macContext;
    } else {
        m_appliedPaths = edits.applied;
        // Applied targets join the paths of the version, so that validateTarget() sees them as
        // used even when the tree did not contain them.
        for (const QString &target : edits.applied)
            m_backupPaths.insert(PathRules::normalCardPath(target).toLower());
        const auto &[name, folder] = prepared.proposal;
        if (m_inputs.macContext) {
            m_sampleFolders = prepared.cardFolders;
            // Hands folderChoices() one path, the proposed one; without a proposed folder it is
            // built on the current target folder.
            m_folderFiles = {(folder ? *folder : m_targetFolder) + u'/' + name};
        } else {
            m_folderFiles = m_backupPaths.values() + m_pendingPaths.values();
        }
        // The picker may answer at once by reporting the offer's spelling of the folder, which
        // runs setTargetFolder() and a validation before the name is filled in. The
        // validateTarget() below settles the result.
        m_picker->setFolders(folderChoices());
        // Someone may have typed while the search ran; that name and the chosen folder are then
        // kept. The members are set directly, so name and folder are checked once, together.
        if (m_proposedName.isEmpty()) {
            m_proposedName = name;
            if (folder)
                m_targetFolder = *folder;
            m_nameField->setText(m_proposedName);
            m_picker->setFolder(m_targetFolder);
        }
        // Needed for a typed name too: until now it was checked without the pending and applied
        // paths of this round.
        validateTarget();
    }
    m_isFindingName = false;
    // The redraw inside validateTarget() still saw the search as running, and the error branch has
    // not redrawn at all.
    refresh();
    // Also reached after a failed preparation, because it is what ends the checking state.
    checkSongUsage();
}

void StageSheet::checkSongUsage()
{
    if (m_inputs.macContext)
        return;
    if (!m_inputs.version) {
        // With no version to look in, the users cannot be known. That counts as a failed check,
        // not as "no users", and keeps REPLACE ORIGINAL blocked.
        finishSongCheck(true);
        return;
    }
    const QPointer<StageSheet> sheet(this);
    ModelWorkers *startup = m_startup.get();
    m_inputs.version.songsUsing(m_inputs.sampleURL, [sheet, startup](
                                                        const std::optional<QStringList> &users) {
        // Besides dropping late answers, this protects the raw pointer: while it equals m_startup
        // the sheet still owns the workers, and run() may be called on them.
        if (!sheet || sheet->m_startup.get() != startup)
            return;
        if (!users) {
            sheet->finishSongCheck(true);
            return;
        }
        // Card paths below the version folder, links resolved: off the GUI thread.
        startup->run(
            [users = *users, root = sheet->m_inputs.version.versionURL](std::stop_token) {
                QStringList paths;
                for (const QString &user : users) {
                    if (const std::optional<QString> path = PathRules::cardRelativePath(user, root))
                        paths << *path;
                }
                return paths;
            },
            [sheet](const QStringList &paths) {
                if (!sheet)
                    return;
                // Stored before the check is declared finished, since finishSongCheck() redraws
                // and would otherwise show the safe box for an empty list.
                sheet->m_affectedSongs = paths;
                sheet->finishSongCheck(false);
            });
    });
}

void StageSheet::finishSongCheck(bool failed)
{
    // Both flags change before the redraw, so no state in between is shown. On failure
    // m_affectedSongs stays as it was and refresh() does not display it.
    m_songCheckFailed = failed;
    m_isCheckingSongs = false;
    refresh();
}

// Redraws the whole sheet from the members without changing them, so it may be called at any time
// once the constructor has built the widgets.
void StageSheet::refresh()
{
    const bool replacing = m_mode == EditMode::overwrite;
    m_newSection->setVisible(!replacing);
    m_replaceSection->setVisible(replacing);

    m_nameField->field()->setPrompt(m_isFindingName ? QStringLiteral("finding a free name\u2026")
                                                    : QString());
    m_nameBusy->setVisible(m_isFindingName);
    // A running search goes before an error, and an error before the path, matching the colour
    // chosen for this line in the constructor.
    if (m_isFindingName)
        m_nameStatus->setText(QStringLiteral("Finding a free name in this backup\u2026"));
    else if (m_nameError)
        m_nameStatus->setText(*m_nameError);
    else
        m_nameStatus->setText(QStringLiteral("New file path: ") + targetPath());
    // Colour and outline depend on m_nameError and are read while painting, so both widgets are
    // repainted even if their text is the same as before.
    m_nameStatus->update();
    m_nameField->field()->update();

    m_formatNote->setVisible(!isWavPath(m_inputs.sampleURL));
    m_usageBusy->setVisible(m_isCheckingSongs);
    // Only a finished and successful check allows a statement about users; otherwise both boxes
    // give way to the line that says why.
    const bool usageKnown = !m_isCheckingSongs && !m_preparationFailed && !m_songCheckFailed;
    m_usageLine->setVisible(!usageKnown);
    // The order matters after a failed preparation: the check is reported while it runs, then the
    // wider failure, which blocks both modes, goes before that of the check alone.
    if (m_isCheckingSongs)
        m_usageLine->setText(QStringLiteral("Checking which songs and instruments use it\u2026"));
    else if (m_preparationFailed)
        m_usageLine->setText(
            QStringLiteral("Song references could not be checked. Staging is unavailable."));
    else if (m_songCheckFailed)
        m_usageLine->setText(QStringLiteral("Song references could not be checked. REPLACE "
                                            "ORIGINAL is unavailable; SAVE AS NEW still works."));
    m_safeBox->setVisible(usageKnown && m_affectedSongs.isEmpty());
    m_warningBox->setVisible(usageKnown && !m_affectedSongs.isEmpty());
    if (usageKnown && !m_affectedSongs.isEmpty()) {
        const QStringList report = usageReport(m_affectedSongs);
        m_warningHeader->setText(report.first());
        // takeAt() only detaches the layout item, and deleting the item does not delete its
        // widget, so both are deleted by hand.
        while (QLayoutItem *item = m_warningRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 1; i < report.size(); ++i) {
            const bool more = i > kShownUsers;
            LineText *row = stageLine(report[i], stageMono(10, QFont::Normal),
                                      more ? &M8Theme::Palette::ink2 : &M8Theme::Palette::ink1);
            m_warningRows->addWidget(row);
            // Qt shows a widget added to the layout of a visible parent only in a later event;
            // this makes the row count as visible at once.
            row->setVisible(true);
        }
    }

    m_pendingBox->setVisible(replacing && pendingOverwrite().has_value());
    m_errorLine->setVisible(m_stageError.has_value());
    m_errorLine->setText(m_stageError.value_or(QString()));

    m_frame->showStageButton(m_isStaging, stageDisabled());
    // Sent on every redraw, changed or not. A listener that calls back into something ending in
    // refresh() without a condition would recurse.
    Q_EMIT stateChanged();
}

QStringList StageSheet::bodyTexts() const
{
    return StagingSheetFrame::visibleTexts(this);
}

StageSheet *presentStageSheet(QWidget *parent, StageSheet::Inputs inputs,
                              ModelWorkers &stagingWorkers, const AppSettings &settings)
{
    // The sheet is a child of `parent`, so Qt deletes it with the parent at the latest; the
    // returned pointer must not be used after that.
    auto *sheet = new StageSheet(std::move(inputs), stagingWorkers, settings, parent);
    StagingSheetFrame::present(sheet);
    return sheet;
}

} // namespace quillo
