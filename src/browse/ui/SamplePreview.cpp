/*
 * Builds the preview of one sample and keeps it in step with three sources: the preview model
 * (playback, metadata, waveform, errors), the browser's index of which songs use the file, and the
 * store of saved editor settings. The constructor lays out the widgets and connects each source to
 * a refresh method that reads the current state and rewrites its part of the column. Loading waits
 * for the first showEvent(), which also asks for the index. What uses the sample is also spoken
 * through the Play button, so refreshReferences() can lead to refreshTransport().
 */
#include "browse/ui/SamplePreview.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/PreviewWaveform.h"
#include "browse/ui/SamplePreviewFacts.h"
#include "core/AppNotifications.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"
#include "samples/SampleEditStore.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <utility>

namespace quillo {

namespace {

constexpr int kPadding = 16;
constexpr int kSpacing = 14;
constexpr int kHeaderSpacing = 6;
constexpr int kPanelSpacing = 10;
constexpr int kTransportSpacing = 8;
constexpr int kUsedInSpacing = 6;
constexpr int kUsedInRowSpacing = 3;
constexpr int kUsedInRowGap = 8;
constexpr double kPanelPadding = 12;
// Sizes before the type scale.
constexpr double kBackBase = 10;
constexpr double kSampleNameBase = 13;
constexpr double kDurationBase = 11;
constexpr double kUsedInNameBase = 11;

// The style keeps functions, not a finished font and colour, so both are taken from the theme in
// force when the style is evaluated.
LineText::Style monoStyle(double base, QFont::Weight weight, std::function<QColor()> colour,
                          Qt::TextElideMode elide = Qt::ElideNone)
{
    return {[base, weight] { return Theme::current().m8Typography().monoFont(base, weight); },
            std::move(colour), elide};
}

// The text starts empty; the refresh methods fill it in later.
WrappedText *smallText(std::function<QColor()> colour)
{
    return new WrappedText({}, {previewSmallFont, std::move(colour)});
}

// The link back to where the user came from: accent text, pressed by a click or by assistive
// technology.
class BackLink : public LineText
{
public:
    BackLink(const QString &label, std::function<void()> action)
        : LineText(label, backStyle()), m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(0, 4, 0, 4);
        setToolTip(QStringLiteral("Return to song"));
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    void accessiblePress() override { run(); }

protected:
    // A release outside the link does nothing, so a press can be called off by dragging away
    // before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            run();
    }

private:
    // Static because its result is an argument to the base class constructor, when this object's
    // own members do not exist yet.
    static Style backStyle()
    {
        Style style =
            monoStyle(kBackBase, QFont::Bold, [] { return Theme::current().m8AccentText(); });
        // The font function is copied out before style.font is replaced. The new function wraps
        // that copy and adds one pixel of letter spacing.
        const std::function<QFont()> bold = style.font;
        style.font = [bold] {
            QFont font = bold();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            return font;
        };
        return style;
    }
    // Mouse and assistive technology both end here. The check matters because calling an empty
    // std::function throws.
    void run()
    {
        if (m_action)
            m_action();
    }

    std::function<void()> m_action;
};

} // namespace

// Members are initialised in the order the class declares them, and this list leans on it.
// m_inputs takes over the parameter first, then m_browser and m_model read from it, and m_model
// exists before the waveform, facts and actions are built on it. Moving m_model down in the class
// would hand those widgets an object not yet constructed.
SamplePreview::SamplePreview(Inputs inputs, BrowseSessionViewModel &session, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_browser(m_inputs.browser),
      m_model(m_inputs.player ? m_inputs.player : &session.audition().player(),
              m_inputs.songBackupBase, {}, m_inputs.reveal),
      m_edited(new M8Badge(QStringLiteral("EDITED"), M8Tone::accent, true)),
      m_name(new LineText(QFileInfo(m_inputs.node.url).fileName(),
                          monoStyle(
                              kSampleNameBase, QFont::Black,
                              [] { return Theme::current().m8AccentText(); }, Qt::ElideMiddle))),
      m_waveform(new PreviewWaveform(&m_model.player())),
      m_play(new M8PrimaryButton({}, {}, M8ButtonSize::md)),
      m_duration(
          new LineText({}, monoStyle(
                               kDurationBase, QFont::Normal,
                               [] { return Theme::current().m8Palette().ink2; }, Qt::ElideRight))),
      m_facts(new SamplePreviewFacts(m_model)),
      m_actions(new SamplePreviewActions(m_inputs.node, session, m_inputs.browser, m_model,
                                         m_inputs.onAddToCard)),
      m_loadError(new M8AnnouncedLine<WrappedText>(
          smallText([] { return Theme::current().m8Palette().err; })))
{
    // With this fallback in place refreshSavedEdit() can use the store without a null check.
    if (!m_inputs.editStore)
        m_inputs.editStore = &session.sampleEdits();
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    QVBoxLayout *column = ScrollArea::scrolledColumn(*this, page, kPadding, kSpacing);
    // This relies on scrolledColumn() having put its scroll area directly under this widget, since
    // the result is used unchecked.
    findChild<QScrollArea *>({}, Qt::FindDirectChildrenOnly)
        ->setAccessibleName(QStringLiteral("Preview"));

    if (m_inputs.backTarget) {
        m_back = new BackLink(m_inputs.backTarget->label, m_inputs.backTarget->action);
        column->addWidget(m_back, 0, Qt::AlignLeft);
    }

    auto *header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    header->addWidget(new M8Label(QStringLiteral("Sample"), true));
    m_edited->setToolTip(
        QStringLiteral("The editor keeps saved settings for this sample; the file is unchanged"));
    header->addWidget(m_edited);
    header->addStretch();
    column->addLayout(header);

    auto *lcd = new M8LCDPanel;
    lcd->setPadding(kPanelPadding);
    lcd->setRunning(false);
    auto *lcdContent = new QWidget;
    auto *lcdColumn = new QVBoxLayout(lcdContent);
    lcdColumn->setContentsMargins(0, 0, 0, 0);
    lcdColumn->setSpacing(kPanelSpacing);
    m_name->setToolTip(QFileInfo(m_inputs.node.url).fileName());
    lcdColumn->addWidget(m_name);
    lcdColumn->addWidget(m_waveform);
    lcd->setContent(lcdContent);
    column->addWidget(lcd);

    auto *transport = new QHBoxLayout;
    transport->setSpacing(kTransportSpacing);
    transport->addWidget(m_play);
    // Without the callback m_edit stays null and no event filter is installed, so neither way into
    // the editor exists.
    if (m_inputs.onOpenInEditor) {
        m_edit = new M8GhostButton(QStringLiteral("Edit"), QStringLiteral("waveform"));
        m_edit->setToolTip(QStringLiteral("Open in the sample editor: trim, fades, slices, gain"));
        connect(m_edit, &M8GhostButton::clicked, this, [this] { m_inputs.onOpenInEditor(); });
        transport->addWidget(m_edit);
        m_waveform->setToolTip(QStringLiteral("Open in editor"));
        m_waveform->setCursor(Qt::PointingHandCursor);
        m_waveform->installEventFilter(this);
    }
    transport->addStretch();
    // The buttons keep their size first.
    m_duration->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    transport->addWidget(m_duration, 1, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(transport);

    column->addWidget(m_facts);

    // For other sources the whole block is left out and its pointers stay null;
    // refreshReferences() returns early in that case.
    if (m_browser && m_browser->isM8Version()) {
        m_references = new QWidget;
        auto *references = new QVBoxLayout(m_references);
        references->setContentsMargins(0, 0, 0, 0);
        references->setSpacing(kUsedInSpacing);
        // The colour depends on m_referenceFailed at the time it is asked for, so whoever changes
        // the flag must also repaint the note.
        m_referenceNote = smallText([this] {
            const M8Theme::Palette &palette = Theme::current().m8Palette();
            return m_referenceFailed ? palette.err : palette.ink2;
        });
        references->addWidget(m_referenceNote);

        m_usedIn = new QWidget;
        auto *usedIn = new QVBoxLayout(m_usedIn);
        usedIn->setContentsMargins(0, 0, 0, 0);
        usedIn->setSpacing(kUsedInSpacing);
        auto *usedInHeader = new QHBoxLayout;
        usedInHeader->setSpacing(kHeaderSpacing);
        usedInHeader->addWidget(new M8Label(QStringLiteral("Used In"), true));
        m_usage = new M8Badge({}, M8Tone::accent, true);
        usedInHeader->addWidget(m_usage);
        m_scanning =
            new LineText(QStringLiteral("scanning…"),
                         {previewSmallFont, [] { return Theme::current().m8Palette().ink3; }});
        usedInHeader->addWidget(m_scanning);
        usedInHeader->addStretch();
        usedIn->addLayout(usedInHeader);
        m_usedInRows = new QVBoxLayout;
        m_usedInRows->setSpacing(kUsedInRowSpacing);
        usedIn->addLayout(m_usedInRows);
        references->addWidget(m_usedIn);
        m_unreadableNote = smallText([] { return Theme::current().m8Palette().err; });
        m_unreadableNote->hide();
        references->addWidget(m_unreadableNote);
        column->addWidget(m_references);
        // The index can change after the first answer, for example when a build ends, so the block
        // is worked out again at each change.
        connect(m_browser, &BackupBrowserViewModel::sampleIndexChanged, this,
                &SamplePreview::refreshReferences);
    }

    column->addWidget(m_actions);
    column->addWidget(m_loadError);
    column->addStretch();

    connect(m_play, &M8PrimaryButton::clicked, &m_model, &SamplePreviewViewModel::togglePlayback);
    connect(&m_model, &SamplePreviewViewModel::isPlayingSourceChanged, this,
            &SamplePreview::refreshTransport);
    // Metadata feeds two places: the duration and spoken facts of the transport row, and the
    // length in seconds that the waveform is given.
    connect(&m_model, &SamplePreviewViewModel::metadataChanged, this, [this] {
        refreshTransport();
        refreshWaveform();
    });
    for (const auto change :
         {&SamplePreviewViewModel::waveformChanged, &SamplePreviewViewModel::loadingChanged,
          &SamplePreviewViewModel::sourceURLChanged})
        connect(&m_model, change, this, &SamplePreview::refreshWaveform);
    for (const auto change :
         {&SamplePreviewViewModel::loadErrorChanged, &SamplePreviewViewModel::playErrorChanged})
        connect(&m_model, change, this, &SamplePreview::refreshLoadError);
    connect(&AppNotifications::instance(), &AppNotifications::savedEditsDidChange, this,
            &SamplePreview::refreshSavedEdit);

    // No signal has arrived yet, so each part is filled once by hand. This comes after the layout
    // because the refresh methods write to widgets created above.
    refreshTransport();
    refreshWaveform();
    refreshReferences();
    refreshLoadError();
    // The badge stays hidden until showEvent() asks the store for the first time.
    m_edited->setVisible(false);
}

// A hide event sent by the base destructor would no longer reach this class's hideEvent(), so
// playback is stopped here, while m_model still exists.
SamplePreview::~SamplePreview()
{
    // Going away while on screen is leaving the screen too.
    m_model.stopIfPlayingSource();
}

QStringList SamplePreview::usedInNames() const
{
    QStringList names;
    for (const LineText *name : m_usedInNames)
        names << name->text();
    return names;
}

// The saved edit is looked up at each show, but the file is loaded only at the first one. Hiding
// does not reset m_loaded, so a preview shown again keeps its waveform and facts.
void SamplePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshSavedEdit();
    if (m_loaded)
        return;
    // Set before load() is called, so a further show event during the call cannot start a second
    // load.
    m_loaded = true;
    m_model.load(m_inputs.node.url, kWaveformBins);
    // The browser builds its index once; later askers wait for that build. A failed build is
    // not read again for every preview shown (holding Down would re-read the version per step):
    // its error stays in the Used In place.
    if (m_browser && !m_browser->sampleIndexError())
        m_browser->buildSampleIndex();
}

void SamplePreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model.stopIfPlayingSource();
}

bool SamplePreview::eventFilter(QObject *watched, QEvent *event)
{
    // A single click anywhere on the waveform opens the editor, as "Edit" does.
    if (watched == m_waveform && event->type() == QEvent::MouseButtonRelease &&
        m_inputs.onOpenInEditor) {
        // The cast is valid because the event type was checked just above.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_waveform->rect().contains(mouse->position().toPoint())) {
            m_inputs.onOpenInEditor();
            // Returning true ends the event here, so the waveform does not handle the same release
            // as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The change notice that leads here passes no file to this method, so it asks the store again
// about its own file.
void SamplePreview::refreshSavedEdit()
{
    m_hasSavedEdit = m_inputs.editStore->hasSavedEdit(m_inputs.node.url);
    m_edited->setVisible(m_hasSavedEdit);
}

void SamplePreview::refreshTransport()
{
    m_play->setTitle(m_model.isPlayingSource() ? QStringLiteral("■ Stop")
                                               : QStringLiteral("▶ Play"));
    // The spoken name stays "Play" and the on or off state carries the change, while the visible
    // title switches between Play and Stop.
    m_play->setAccessibleToggle(QStringLiteral("Play"), m_model.isPlayingSource());
    const std::optional<SampleMetadata> &metadata = m_model.metadata();
    // The preview's first stop: a reader hears the sample's facts with it, and what uses it.
    QStringList spoken;
    if (metadata)
        spoken << metadata->spokenFacts();
    if (!m_usageSpoken.isEmpty())
        spoken << m_usageSpoken;
    const QString facts = spoken.join(u' ');
    // Setting an equal text again could make assistive technology hear a change where there is
    // none.
    if (m_play->accessibleDescription() != facts)
        m_play->setAccessibleDescription(facts);
    m_duration->setVisible(metadata.has_value());
    m_duration->setText(metadata ? SampleMetadata::formatDuration(2, metadata->durationSeconds)
                                 : QString());
}

void SamplePreview::refreshWaveform()
{
    m_waveform->setLoading(m_model.isLoadingWaveform());
    m_waveform->setWaveform(m_model.waveform());
    const std::optional<SampleMetadata> &metadata = m_model.metadata();
    // Until the metadata is there the duration is given as 0.
    m_waveform->setSource(m_model.sourceURL(), metadata ? metadata->durationSeconds : 0);
}

// Shows one of three states. An index error with no list of unreadable files is a failed check,
// and no error with no built index means the check is pending; both hide the Used In part, clear
// the spoken usage and return. Otherwise the known uses are shown, even if a build is running or
// some files could not be read. In that last state the badge, the notes and the spoken text are
// updated first, and the rows only when the list of users differs.
void SamplePreview::refreshReferences()
{
    if (!m_references || !m_browser)
        return;
    const BackupBrowserViewModel &browser = *m_browser;
    // This always makes the note visible, so a caller that wants it hidden must do so afterwards.
    const auto note = [this](const QString &text, bool failed) {
        m_referenceFailed = failed;
        m_referenceNote->setText(text);
        m_referenceNote->update();
        m_referenceNote->setVisible(true);
    };
    // std::exchange stores the new text and returns the old one, so Play's description is rebuilt
    // only when the usage text differs.
    const auto speak = [this](const QString &usage) {
        if (std::exchange(m_usageSpoken, usage) != usage)
            refreshTransport();
    };
    // A build that could not read some files still tells the uses in the others.
    const QStringList &unreadable = browser.unreadableSongs();
    const std::optional<QString> &error = browser.sampleIndexError();
    // Set ahead of the early returns below, so a note from an earlier refresh does not stay on
    // screen in those states.
    m_unreadableNote->setVisible(error && !unreadable.isEmpty());
    if (error && unreadable.isEmpty()) {
        note(QStringLiteral("Reference check failed: ") + *error, true);
        m_usedIn->setVisible(false);
        speak({});
        return;
    }
    if (!error && !browser.sampleIndexBuilt()) {
        note(QStringLiteral("Checking references…"), false);
        m_usedIn->setVisible(false);
        speak({});
        return;
    }
    m_usedIn->setVisible(true);
    const QStringList users = browser.readSongsReferencing(m_inputs.node.url);
    const bool building = browser.isBuildingSampleIndex();
    const bool whole = unreadable.isEmpty();
    // "unused" is claimed only when the build is over and every file could be read. With no users
    // and one unreadable file the badge stays hidden, because that file might use the sample. Once
    // a user is found the badge shows in any case.
    m_usage->setVisible(!users.isEmpty() || (!building && whole));
    m_usage->setTone(users.isEmpty() ? M8Tone::neutral : M8Tone::accent);
    m_usage->setText(users.isEmpty() ? QStringLiteral("unused")
                                     : BackupBrowserViewModel::songInstrumentSummary(users));
    // While nothing is found and the build still runs, this line stands where the badge would be.
    m_scanning->setVisible(users.isEmpty() && building);
    note(whole ? QStringLiteral("not used by any song or instrument in this version")
               : QStringLiteral("not used by any song or instrument that could be read"),
         false);
    // Must follow the note() call, which has just shown the note. It stays visible only for a
    // finished search without users.
    m_referenceNote->setVisible(users.isEmpty() && !building);
    const auto names = [](const QStringList &files) {
        QStringList fileNames;
        for (const QString &file : files)
            fileNames << QFileInfo(file).fileName();
        return fileNames.join(QStringLiteral(", "));
    };
    // A full sentence with its stop, because the same text is shown in the note and joined into
    // the spoken description.
    const QString unread = whole ? QString()
                                 : QStringLiteral("Could not read ") +
                                       BackupBrowserViewModel::songInstrumentSummary(unreadable) +
                                       QStringLiteral(": ") + names(unreadable) + u'.';
    m_unreadableNote->setText(unread);
    // With no users and a build still running, nothing is said about usage yet; a list of
    // unreadable files is still told.
    QStringList spoken;
    if (!users.isEmpty())
        spoken << QStringLiteral("Used In ") +
                      BackupBrowserViewModel::songInstrumentSummary(users) + QStringLiteral(": ") +
                      names(users) + u'.';
    else if (!building)
        spoken << (whole
                       ? QStringLiteral("Not used by any song or instrument in this version.")
                       : QStringLiteral("Not used by any song or instrument that could be read."));
    if (!whole)
        spoken << unread;
    speak(spoken.join(u' '));

    // The texts above depend on the build state too and are renewed each time, but equal users
    // need no new rows. This spares deleting and rebuilding widgets at every index change.
    if (users == m_shownUsers)
        return;
    m_shownUsers = users;
    // takeAt() hands over the item but leaves its widgets alive under their parent, so each row's
    // widgets are deleted first, then their items. The row is itself the layout item, so deleting
    // it frees the layout.
    while (QLayoutItem *item = m_usedInRows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    // These pointers refer to labels just deleted, and usedInNames() would read them if they
    // stayed.
    m_usedInNames.clear();
    for (const QString &user : users) {
        auto *row = new QHBoxLayout;
        row->setSpacing(kUsedInRowGap);
        // The function is called once per row because each row needs a widget of its own; the
        // clearing loop above deletes it with the row.
        if (m_inputs.songGlyph)
            row->addWidget(m_inputs.songGlyph());
        auto *name =
            new LineText(QFileInfo(user).fileName(),
                         monoStyle(
                             kUsedInNameBase, QFont::Normal,
                             [] { return Theme::current().m8Palette().ink0; }, Qt::ElideMiddle));
        // With its width hint ignored, a long file name is shortened in the middle instead of
        // widening the column.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        m_usedInNames.push_back(name);
        m_usedInRows->addLayout(row);
    }
}

// A load error hides a play error that is set at the same time. Both signals lead here, so the
// choice is made afresh when either changes.
void SamplePreview::refreshLoadError()
{
    m_loadError->showText(m_model.loadError() ? m_model.loadError() : m_model.playError());
}

} // namespace quillo
