/*
 * Lets the user name a new card file and pick its folder, then stages the sample for it. The first
 * show starts a worker that gathers card folders and occupied paths and looks for a free name;
 * preparedTargets brings the result back into the sheet. From then on each change of name or
 * folder goes through validateTarget, which sets or clears the name error, and refresh, which
 * brings the widgets in line with the state. stage hands a request built from the same target path
 * to the staging workers and shows a failure on its own line.
 */
#include "browse/ui/MacStageSheet.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/MacAddService.h"
#include "chip/ArchiveStore.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"
#include "design/components/LineText.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "design/components/WrappedText.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditNames.h"
#include "edits/EditPathValidator.h"
#include "edits/ui/SampleFolderPicker.h"
#include "edits/ui/StagingSheetFrame.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace quillo {

namespace {

using Frame = StagingSheetFrame;

// The parent folder of a card path ("/" for a name at the root) and its last component.
std::pair<QString, QString> macFolderAndName(const QString &path)
{
    // "/Samples/Kick.wav" gives "/Samples" and "Kick.wav"; "/Kick.wav" has its slash at 0 and
    // gives "/" and "Kick.wav". A path without a slash gives -1, so the folder is "/" and the
    // whole text is the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    return {slash > 0 ? path.left(slash) : QStringLiteral("/"), path.mid(slash + 1)};
}

// The first free card path from `start` on: its stem with ".wav", then "_2" … "_99"; a path is
// taken when its key is in `taken` or something stands there in `version`. `start` itself when
// none is free.
QString freeTarget(const QString &start, const QSet<QString> &taken,
                   const std::optional<QString> &version)
{
    // Refused candidates collect here and go back to the suggester, so each round moves on to
    // another name. The loop ends with a free name or when the suggester throws because it has
    // none left.
    QSet<QString> tried;
    for (;;) {
        QString candidate;
        try {
            candidate = EditNameSuggester::suggestVariantName(start, tried, QString());
        } catch (const EditNameSuggester::Error &) {
            return start;
        }
        // The key must be made just as prepareTargets makes those in `taken`, normalised and
        // lower-cased, or occupied names would go unnoticed. Without a backup version only the set
        // is checked.
        if (!taken.contains(PathRules::normalCardPath(candidate).toLower()) &&
            !(version && existsOnCard(candidate, *version, false)))
            return candidate;
        tried.insert(candidate);
    }
}

} // namespace

// What the startup worker hands back to the sheet. `pending` and `applied` stay unset when they
// could not be read; if only reading the applied targets fails, `pending` is still there beside
// `error`. `chosen` is filled only on success.
struct MacStageSheet::Prepared {
    QStringList cardFolders;
    std::optional<QStringList> pending;
    std::optional<QStringList> applied;
    std::optional<QString> error;
    QString chosen;
};

MacStageSheet::MacStageSheet(Inputs inputs, ModelWorkers &stagingWorkers,
                             const AppSettings &settings, QWidget *parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_stagingWorkers(stagingWorkers),
      m_settings(&settings)
{
    setWindowTitle(kTitle);
    m_frame = std::make_unique<StagingSheetFrame>(StagingSheetFrame::build(this, kTitle));
    m_badge = Frame::line(badge(m_inputs.context.generator), Frame::mono(9, QFont::Bold, 1),
                          &M8Theme::Palette::ink2);
    m_frame->header->addStretch(1);
    m_frame->header->addWidget(m_badge);

    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    form->addWidget(
        new WrappedText(explanation(), {Frame::themed(M8Theme::TextRole::small, QFont::Normal),
                                        [] { return Frame::ink(&M8Theme::Palette::ink1); }}));
    const auto block = [form](QWidget *label, QWidget *control) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(label);
        column->addWidget(control);
        form->addLayout(column);
    };
    m_nameField = new M8TextField(std::nullopt, QStringLiteral("finding a free name\u2026"));
    // Named by its label: the prompt goes once the name is found.
    m_nameField->field()->input()->setAccessibleName(QStringLiteral("New filename"));
    block(Frame::sectionLabel(QStringLiteral("NEW FILENAME")), m_nameField);
    // The condition is asked again when needed, so the outline follows m_nameError without being
    // set anew.
    Frame::outlineWhenFailing(m_nameField, [this] { return m_nameError.has_value(); });
    m_picker = new SampleFolderPicker(m_folders, m_folder);
    block(Frame::sectionLabel(QStringLiteral("FOLDER")), m_picker);
    m_pathLine = new WrappedText({}, {Frame::mono(9, QFont::Normal), [this] {
                                          return Frame::ink(m_nameError ? &M8Theme::Palette::err
                                                                        : &M8Theme::Palette::ink3);
                                      }});
    // Caps the line at two rows of text, so a long path or error cannot push the sheet taller: a
    // line spacing of 12 allows 24 pixels.
    m_pathLine->setMaximumHeight(2 * QFontMetrics(Frame::mono(9, QFont::Normal)()).lineSpacing());
    form->addWidget(m_pathLine);
    m_errorLine = new WrappedText({}, {Frame::themed(M8Theme::TextRole::caption, QFont::Normal),
                                       [] { return Frame::ink(&M8Theme::Palette::err); }});
    form->addWidget(m_errorLine);
    m_frame->addToForm(content);

    connect(m_frame->cancel, &M8GhostButton::clicked, this, &QDialog::reject);
    connect(m_frame->stage, &M8PrimaryButton::clicked, this, &MacStageSheet::stage);
    connect(m_nameField, &M8TextField::textEdited, this, &MacStageSheet::setName);
    connect(m_picker, &SampleFolderPicker::folderChanged, this, &MacStageSheet::setFolder);
    // Has to come last, since refresh writes to the name field, both text lines and the frame's
    // stage button.
    refresh();
}

MacStageSheet::~MacStageSheet() = default;

M8GhostButton *MacStageSheet::cancelButton() const
{
    return m_frame->cancel;
}

M8PrimaryButton *MacStageSheet::stageButton() const
{
    return m_frame->stage;
}

std::optional<QString> MacStageSheet::newestVersion() const
{
    const QList<BackupVersion> &versions = m_inputs.context.backupSet.versions;
    if (versions.isEmpty())
        return std::nullopt;
    // Takes the first entry as the newest, so the backup set must list its versions newest first.
    return versions.first().url;
}

QString MacStageSheet::badge(const std::optional<GeneratorInfo> &generator)
{
    if (!generator)
        return QStringLiteral("FROM FOLDER");
    // There is no default case, so a compiler can warn when a new kind is added but not handled
    // here.
    switch (generator->kind) {
    case GeneratorInfo::Kind::moduleRender:
    case GeneratorInfo::Kind::moduleSample:
        return QStringLiteral("FROM MODULE");
    case GeneratorInfo::Kind::sidRender:
        return QStringLiteral("FROM SID");
    case GeneratorInfo::Kind::archiveFile:
        return QStringLiteral("FROM ") + ArchiveService::badge(generator->sourcePath);
    case GeneratorInfo::Kind::tfmxRender:
        break;
    }
    return QStringLiteral("FROM TFMX");
}

QString MacStageSheet::explanation() const
{
    return QStringLiteral("A new file on ") + m_inputs.context.backupSet.volumeName +
           QStringLiteral(". The file on this computer is not changed.");
}

void MacStageSheet::setName(const QString &name)
{
    // The new name is stored before the field is written, so a call that comes back with the same
    // text stops here.
    if (name == m_name)
        return;
    m_name = name;
    // Typed text is already in the field; only a name set from elsewhere has to be written into
    // it.
    if (m_nameField->text() != name)
        m_nameField->setText(name);
    validateTarget();
}

void MacStageSheet::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    // Stored before the picker is told, so an echo of the same folder returns early instead of
    // validating twice.
    m_folder = folder;
    m_picker->setFolder(folder);
    validateTarget();
}

QString MacStageSheet::targetPath() const
{
    // Only the last piece of a typed path counts: "a/b/Kick.wav" becomes "Kick.wav" in the chosen
    // folder. Stem and extension are sanitised apart so that the dot between them stays. In ".wav"
    // the dot is at 0 and in "Kick." it is the last character, so both are sanitised whole.
    const QStringList pieces = m_name.split(u'/', Qt::SkipEmptyParts);
    const QString component = pieces.isEmpty() ? QString() : pieces.last();
    const qsizetype dot = component.lastIndexOf(u'.');
    const QString file = dot > 0 && dot < component.size() - 1
                             ? sanitizedFileName(component.left(dot)) + u'.' +
                                   sanitizedFileName(component.mid(dot + 1))
                             : sanitizedFileName(component);
    return PathRules::normalCardPath(m_folder + u'/' + file);
}

bool MacStageSheet::stageDisabled() const
{
    // An empty name needs its own test because m_nameError is set only once validateTarget has
    // run. A failed staging is not among the reasons, so the user can try again.
    return m_isStaging || m_isFindingName || m_nameError.has_value() || m_name.isEmpty();
}

void MacStageSheet::validateTarget()
{
    // Clearing the old error first lets a corrected name pass. The checks run in order and the
    // first to throw supplies the text: the name itself, then the name lengths, then the target
    // against applied and pending paths and the newest version. Only UserFacingError is turned
    // into a message; other exceptions go on to the caller.
    m_nameError.reset();
    const QString target = targetPath();
    try {
        EditPathValidator::validateComponent(target.section(u'/', -1));
        EditStagingService::checkCardNameLengths(target);
        EditNameSuggester::validateNewTarget(target, m_inputs.context.placeholderPath,
                                             QList<QString>(m_appliedPaths),
                                             QList<QString>(m_pendingPaths), newestVersion());
    } catch (const UserFacingError &error) {
        m_nameError = error.text();
    }
    refresh();
}

EditStagingService::Request MacStageSheet::request() const
{
    EditStagingService::Request r;
    r.source = m_inputs.sampleURL;
    r.range = m_inputs.trimRange;
    r.originalDuration = m_inputs.fullDuration;
    r.mode = EditMode::saveAsNew;
    // The sample comes from a folder on the computer, so a fixed word stands as the version folder
    // and the context's placeholder as the relative path; `source` holds the real file.
    r.sourceVersionFolder = QStringLiteral("mac-folder");
    r.sourceRelativePath = m_inputs.context.placeholderPath;
    // Computed by the same function that validateTarget checks, so what is staged is what was
    // validated and shown.
    r.targetRelativePath = targetPath();
    r.backupRootName = m_inputs.context.backupSet.folderName;
    r.replacingEditID = m_inputs.replacingEditID;
    r.processing = m_inputs.processing;
    // Dither is on unless settings are present and turn it off.
    r.dither = !m_settings || m_settings->ditherOnExport();
    r.isFromMacFolder = true;
    r.newestVersionURL = newestVersion();
    r.generator = m_inputs.context.generator;
    return r;
}

void MacStageSheet::stage()
{
    // Asked again here so that a call arriving while staging runs, or while the name is still
    // being sought, does nothing.
    if (stageDisabled())
        return;
    m_isStaging = true;
    m_stageError.reset();
    refresh();
    // The request is built at this call, on the state the user confirmed. The flag set above keeps
    // the button disabled until the callback clears it, and a callback without a failure leaves
    // the error line empty.
    StagingSheetFrame::runStaging(m_stagingWorkers, m_inputs.store, request(), this,
                                  [this](const std::optional<QString> &failure) {
                                      m_stageError = failure;
                                      m_isStaging = false;
                                      refresh();
                                  });
}

void MacStageSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A widget can be shown more than once; m_startup is made on the first show and marks that the
    // search has begun, so a later show does not overwrite the user's name.
    if (!m_startup)
        prepareTargets();
}

void MacStageSheet::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Frame::ink(&M8Theme::Palette::bg0));
}

void MacStageSheet::prepareTargets()
{
    m_startup = std::make_unique<ModelWorkers>(this);
    m_isFindingName = true;
    refresh();
    QString start;
    // A fixed target is taken as it is, and without a slice number the default target is the
    // start. Otherwise the name gains a suffix: slice 3 of "/Samples/Kick.wav" starts at
    // "/Samples/Kick_slice3.wav". The root folder "/" is replaced by an empty text so that the
    // path does not begin with two slashes.
    if (m_inputs.fixedTarget) {
        start = *m_inputs.fixedTarget;
    } else if (!m_inputs.sliceNumber) {
        start = m_inputs.context.defaultTarget;
    } else {
        const auto [folder, name] = macFolderAndName(m_inputs.context.defaultTarget);
        const qsizetype dot = name.lastIndexOf(u'.');
        start = (folder == u"/" ? QString() : folder) + u'/' + (dot > 0 ? name.left(dot) : name) +
                QStringLiteral("_slice") + QString::number(*m_inputs.sliceNumber) +
                QStringLiteral(".wav");
    }
    // The sheet may be gone when the work ends, so the result is delivered only if this pointer is
    // still set. The worker captures what it needs instead of the sheet, whose members belong to
    // the GUI thread.
    const QPointer<MacStageSheet> sheet(this);
    m_startup->run(
        [store = m_inputs.store, set = m_inputs.context.backupSet.folderName,
         version = newestVersion(), replacing = m_inputs.replacingEditID, start,
         search = !m_inputs.fixedTarget](std::stop_token) {
            Prepared prepared;
            prepared.cardFolders =
                version ? MacAddService::cardFolders(*version) : QStringList{"/Samples"};
            try {
                QStringList pending;
                // The edit being replaced is left out, or its own target would count as taken and
                // the sheet would move away from it.
                for (const EditEntry &edit : store->pendingEdits(set)) {
                    if (!replacing || edit.id != *replacing)
                        pending << edit.targetRelativePath;
                }
                // Stored before the applied targets are read, so that it survives if that read
                // throws.
                prepared.pending = pending;
                prepared.applied = store->appliedTargets(set);
            } catch (...) {
                prepared.error = MacAddService::failureText(std::current_exception());
                return prepared;
            }
            // Lower-cased keys make "/Samples/KICK.wav" and "/Samples/kick.wav" the same taken
            // path.
            QSet<QString> taken;
            for (const QString &path : *prepared.pending + *prepared.applied)
                taken.insert(PathRules::normalCardPath(path).toLower());
            // A fixed target is kept even if it is in use; validateTarget then judges it in
            // preparedTargets.
            prepared.chosen = search ? freeTarget(start, taken, version) : start;
            return prepared;
        },
        [sheet](const Prepared &prepared) {
            if (sheet)
                sheet->preparedTargets(prepared);
        });
}

void MacStageSheet::preparedTargets(const Prepared &prepared)
{
    if (prepared.pending)
        m_pendingPaths = *prepared.pending;
    // No name is filled in after a failure, so the stage button stays disabled while the field is
    // empty, and the reason appears on the error line.
    if (prepared.error) {
        m_stageError = prepared.error;
        m_isFindingName = false;
        refresh();
        return;
    }
    // The members are set directly and not through setName and setFolder, which would validate a
    // new name against the old folder. They are also set before the widgets, so an echoed change
    // finds equal values and returns.
    m_appliedPaths = prepared.applied.value_or(QStringList());
    const auto [folder, name] = macFolderAndName(prepared.chosen);
    m_folder = folder;
    m_folders =
        BrowseSessionViewModel::sampleFolderChoices(prepared.cardFolders, {prepared.chosen});
    m_name = name;
    m_nameField->setText(m_name);
    m_picker->setFolders(m_folders);
    m_picker->setFolder(m_folder);
    // Cleared before validating, because validateTarget refreshes the stage button and the prompt
    // from this flag.
    m_isFindingName = false;
    validateTarget();
}

// Brings the widgets in line with the state, so code that changes m_nameError, m_stageError or one
// of the two flags must call this afterwards.
void MacStageSheet::refresh()
{
    m_nameField->field()->setPrompt(m_isFindingName ? QStringLiteral("finding a free name\u2026")
                                                    : QString());
    m_pathLine->setText(m_nameError ? *m_nameError
                                    : QStringLiteral("New file path: ") + targetPath());
    // m_nameError also decides this line's colour and the field's outline, so both are repainted
    // even where their text stays the same.
    m_pathLine->update();
    m_nameField->field()->update();
    m_errorLine->setVisible(m_stageError.has_value());
    m_errorLine->setText(m_stageError.value_or(QString()));
    m_frame->showStageButton(m_isStaging, stageDisabled());
    Q_EMIT stateChanged();
}

QStringList MacStageSheet::bodyTexts() const
{
    return StagingSheetFrame::visibleTexts(this);
}

// `stagingWorkers` is kept by the sheet and used again at each staging, so it must outlive the
// sheet. The sheet is made as a child of `parent`, which deletes it if it still exists when the
// parent goes.
MacStageSheet *presentMacStageSheet(QWidget *parent, MacStageSheet::Inputs inputs,
                                    ModelWorkers &stagingWorkers, const AppSettings &settings)
{
    auto *sheet = new MacStageSheet(std::move(inputs), stagingWorkers, settings, parent);
    StagingSheetFrame::present(sheet);
    return sheet;
}

} // namespace quillo
