/*
 * Builds the widgets for previewing one chip tune and keeps them in step with stores kept
 * elsewhere. The constructor makes the transport row, while setFacts rebuilds the tune section
 * below it whenever the facts are replaced. Edits to range, song, chip and mutes go through store,
 * which hands new settings to the chip previews; the signals that follow lead to refresh, which
 * reads the state back and fills m_drawn for later handlers. The section's pointers are null
 * without facts, so it has to be built before refreshTune runs. Changes still travelling to a live
 * stream are listed in m_onItsWay until the player reports that it has finished changing.
 */
#include "browse/ui/ChipControls.h"

#include "audio/AudioPlayerService.h"
#include "browse/ui/AdaptiveGridLayout.h"
#include "browse/ui/ChipPlayhead.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Label.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/WrappedText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

namespace {

constexpr int kColumnSpacing = 12;
constexpr int kControlsTransportSpacing = 8;
constexpr int kRangeSpacing = 12;
constexpr int kSectionSpacing = 4;
constexpr double kGridSpacing = 4;
constexpr double kToggleHeight = 32;
constexpr double kKnobValueWidth = 64;
constexpr double kProgressInset = 8;
// The Start knob's top when the song's length is unknown.
constexpr double kUnknownStartTop = 600;

// The style holds callbacks instead of a fixed font and colour, so whichever theme is current when
// they run decides the look. The colour is passed as a pointer to a palette member for the same
// reason. The widget has no parent until a layout adopts it.
WrappedText *textLine(M8Theme::TextRole role, QColor M8Theme::Palette::*colour)
{
    WrappedText::Style style;
    style.font = [role] { return Theme::current().m8Typography().font(role, QFont::Normal); };
    style.colour = [colour] { return Theme::current().m8Palette().*colour; };
    return new WrappedText(QString(), std::move(style));
}

// Made without an owner: the row belongs to nobody until addLayout puts it inside a column.
QHBoxLayout *controlsRow(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Passing the owner to the constructor installs this as its layout, so widgets added later become
// the owner's children and are deleted with it.
QVBoxLayout *controlsColumn(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void atIdealSize(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace

ChipControls::ChipControls(FileNode node, BrowseChipPreviews &chip,
                           std::optional<BackupSet> backupSet,
                           BrowseChipPreviews::OpenInEditor openInEditor, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_chip(chip), m_session(chip.session()),
      m_backupSet(std::move(backupSet)), m_openInEditor(std::move(openInEditor))
{
    auto *layout = controlsColumn(this, kColumnSpacing);
    // Spare height stays below the controls instead of being spread between them.
    layout->setAlignment(Qt::AlignTop);

    m_play =
        new M8PrimaryButton(QStringLiteral("Play"), QStringLiteral("play.fill"), M8ButtonSize::sm);
    m_play->setToolTip(QStringLiteral("Plays it live as set below — every change at once"));
    atIdealSize(m_play);
    connect(m_play, &M8PressableButton::clicked, this,
            [this] { m_chip.toggleChipPlayback(m_node); });
    m_loop = new M8LEDToggle(QStringLiteral("Loop"));
    m_loop->setHelp(QStringLiteral("On, it repeats — the song, or the stretch set below"));
    m_loop->setPlateHeight(kToggleHeight);
    atIdealSize(m_loop);
    connect(m_loop, &M8LEDToggle::toggled, this,
            [this](bool on) { m_session.audition().setLoopOn(on); });
    auto *transport = controlsRow(kControlsTransportSpacing);
    transport->addWidget(m_play, 0, Qt::AlignVCenter);
    transport->addWidget(m_loop, 0, Qt::AlignVCenter);
    transport->addStretch(1);
    layout->addLayout(transport);

    m_previewError = textLine(M8Theme::TextRole::small, &M8Theme::Palette::err);
    layout->addWidget(m_previewError);

    // Signals of one class share a pointer type and can be looped over; the audition's signals
    // need a loop of their own because their pointers have another type.
    for (const auto change :
         {&BrowseChipPreviews::chipPreviewChanged, &BrowseChipPreviews::chipRenderChanged})
        connect(&m_chip, change, this, &ChipControls::refresh);
    // The preview error is shown only while this tune is selected, so a change of selection can
    // show or hide it.
    connect(&m_session, &BrowseSessionViewModel::selectedNodeChanged, this, &ChipControls::refresh);
    for (const auto change : {&BrowseAudition::playingURLChanged, &BrowseAudition::isLoopOnChanged})
        connect(&m_session.audition(), change, this, &ChipControls::refresh);
    // The signal names the file whose settings changed; changes to other files are ignored here.
    connect(&m_chip.chipSettings(), &BrowseChipSettings::settingsChanged, this,
            [this](const QString &url) {
                if (url == m_node.url)
                    refresh();
            });
    // The player reports one flag for the whole stream, not one per control, so all pending marks
    // are dropped together once it turns false.
    connect(&m_session.audition().player(), &AudioPlayerService::isStreamChangingChanged, this,
            [this] {
                if (!m_session.audition().player().isStreamChanging()) {
                    m_onItsWay.clear();
                    showOnItsWay();
                }
            });
    // No signal has arrived yet, so the first drawing is asked for here. There are no facts at
    // this point, and only the transport and the error line are filled.
    refresh();
}

ChipControls::~ChipControls() = default;

// The order matters: refresh goes on to refreshTune whenever facts are set, and that uses the
// playhead, knobs and render button without checking them. Passing no facts removes the section.
void ChipControls::setFacts(std::optional<ChipTuneFacts> facts)
{
    m_facts = std::move(facts);
    buildTuneSection();
    refresh();
}

QString ChipControls::songWord() const
{
    return m_facts && m_facts->kind == ChipKind::sid ? QStringLiteral("TUNE")
                                                     : QStringLiteral("SONG");
}

// Toggles are labelled with their number, so a tune with 100 channels or more has three-digit
// labels and gets 58; with 99 it stays at 48.
double ChipControls::channelColumnWidth() const
{
    return m_facts && m_facts->channels >= 100 ? 58 : 48;
}

void ChipControls::buildTuneSection()
{
    // Deleting the section deletes its child widgets with it, so each member that pointed into it
    // is reset here; a new one must join this list. The deletion is immediate, so setFacts must
    // not be called from a signal handler of a widget in the section. On the first call the
    // pointer is null and the delete does nothing.
    delete m_tune;
    m_tune = nullptr;
    m_playhead = nullptr;
    m_songStepper = nullptr;
    m_startKnob = m_lengthKnob = nullptr;
    m_whole = m_render = nullptr;
    m_chipSection = nullptr;
    m_model = nullptr;
    m_channelLabel = nullptr;
    m_channelToggles.clear();
    m_formatNote = m_renderFailure = nullptr;
    m_onItsWayLine = nullptr;
    // The entries are toggle indexes of the section just deleted and would mean nothing for the
    // next tune.
    m_onItsWay.clear();
    m_progress = nullptr;
    if (!m_facts)
        return;
    const ChipTuneFacts &facts = *m_facts;
    const bool sid = facts.kind == ChipKind::sid;

    m_tune = new QWidget;
    auto *layout = controlsColumn(m_tune, kColumnSpacing);

    m_playhead = new ChipPlayhead(m_session.audition().player());
    m_playhead->setURL(m_node.url);
    // The playhead only reports gestures. Seeking goes to the chip previews, while dragging the
    // range changes the stored settings.
    m_playhead->setOnSeek([this](double seconds) { m_chip.seekChipPreview(m_node, seconds); });
    m_playhead->setOnDrag([this](ChipRangeHandle handle, ChipTimeRange atPress, double delta,
                                 bool alt) { applyRangeDrag(handle, atPress, delta, alt); });
    layout->addWidget(m_playhead);

    // With a single song there is nothing to choose, so the stepper stays null and refreshTune
    // checks for that.
    if (facts.songs >= 2) {
        m_songStepper = new M8NumberStepper;
        m_songStepper->setRange(1, facts.songs);
        // Word and count are captured by value because the label is worked out after this method
        // has returned. Song 3 of 12 in a SID reads "TUNE 3/12".
        m_songStepper->setLabel([word = songWord(), songs = facts.songs](qint64 song) {
            return word + u' ' + QString::number(song) + u'/' + QString::number(songs);
        });
        m_songStepper->setToolTip(
            QStringLiteral("Which of the %1 %2 — heard at once")
                .arg(facts.songs)
                .arg(sid ? QStringLiteral("tunes") : QStringLiteral("songs")));
        m_songStepper->setAccessibleName(M8Knob::capitalised(songWord()));
        atIdealSize(m_songStepper);
        connect(m_songStepper, &M8NumberStepper::valueProposed, this,
                [this](qint64 song) { chooseSong(int(song)); });
        layout->addWidget(m_songStepper, 0, Qt::AlignLeft);
    }

    const auto knob = [](const QString &label, const QString &help, M8Knob::Format format) {
        auto *made = new M8Knob;
        made->setLabel(label);
        made->setStep(0.1);
        made->setQuantum(0);
        made->setDragSpan(std::nullopt);
        made->setBipolar(false);
        made->setStyle(M8Knob::Style::regular);
        made->setValueWidth(kKnobValueWidth);
        made->setFormat(std::move(format));
        made->setHelp(help);
        return made;
    };
    m_startKnob =
        knob(QStringLiteral("Start"),
             QStringLiteral("Where it starts — heard at once, and where the render starts"),
             formatChipTime);
    // Typed as it shows ("3:20") or in seconds.
    m_startKnob->setParse(parseChipTime);
    // The song length comes from the last refreshTune, so withStart works with the length of the
    // song now chosen.
    connect(m_startKnob, &M8Knob::valueProposed, this, [this](double start) {
        store([&](ChipSettings &s) { s = s.withStart(start, m_drawn.songLength); });
    });
    connect(m_startKnob, &M8Knob::resetRequested, this,
            [this] { store([&](ChipSettings &s) { s = s.withStart(0, m_drawn.songLength); }); });
    m_lengthKnob =
        knob(QStringLiteral("Length"),
             QStringLiteral("How long — 30 s until you set it; the render takes 5 minutes at most"),
             [](double seconds) { return QString::asprintf("%.1f s", seconds); });
    // Storing a length has a second effect: refreshTune then tells the playhead that playback ends
    // at the range, which it does not do while the length is unset.
    connect(m_lengthKnob, &M8Knob::valueProposed, this,
            [this](double length) { store([&](ChipSettings &s) { s.length = length; }); });
    // A reset stores a length, it does not clear it. If the longest possible is 12.5 s it stores
    // 12.5; if that is 300 s it stores 30.
    connect(m_lengthKnob, &M8Knob::resetRequested, this, [this] {
        store([&](ChipSettings &s) { s.length = std::min(m_drawn.longestLength, 30.0); });
    });
    m_whole = new M8GhostButton(QStringLiteral("Whole"), QString(), M8ButtonSize::sm);
    m_whole->setToolTip(
        QStringLiteral("The whole song, from its start to its end — 5 minutes at most"));
    atIdealSize(m_whole);
    // Start and length are set in one store call, so no settings with the new start and the old
    // length are handed on. The check covers a song of unknown length, for which the button is
    // also hidden.
    connect(m_whole, &M8PressableButton::clicked, this, [this] {
        if (const std::optional<double> whole = m_drawn.wholeLength)
            store([&](ChipSettings &s) {
                s.start = 0;
                s.length = *whole;
            });
    });
    auto *range = controlsRow(kRangeSpacing);
    range->addWidget(m_startKnob, 0, Qt::AlignVCenter);
    range->addWidget(m_lengthKnob, 0, Qt::AlignVCenter);
    range->addStretch(1);
    range->addWidget(m_whole, 0, Qt::AlignVCenter);
    layout->addLayout(range);

    // Other kinds have no chip choice; m_model stays null for them, and the code that updates it
    // tests for that.
    if (sid) {
        m_chipSection = new QWidget;
        auto *chip = controlsColumn(m_chipSection, kSectionSpacing);
        auto *caption = new M8Label(QStringLiteral("Chip"), true);
        m_model = new M8Segmented;
        using Model = ChipStreamCommand::Model;
        // The options carry the enum's integer values. The handler below casts them back and
        // refreshTune selects by the same integers, so the three places must agree.
        m_model->setOptions({{int(Model::asTune), QStringLiteral("AS TUNE"), {}, false},
                             {int(Model::mos6581), QStringLiteral("6581"), {}, false},
                             {int(Model::mos8580), QStringLiteral("8580"), {}, false}});
        m_model->setToolTip(
            QStringLiteral("The chip it plays on — the one the tune asks for, or forced"));
        atIdealSize(m_model);
        caption->labelFor(m_model);
        connect(m_model, &M8OptionRow::activated, this, [this](const QVariant &value) {
            const Model model = Model(value.toInt());
            // The store comes before changeSent, which asks the player whether a change is under
            // way; asked earlier, it could miss the one this click causes.
            store([&](ChipSettings &s) { s.model = model; });
            changeSent(-1, model == Model::asTune ? QStringLiteral("as the tune asks")
                                                  : rawValue(model));
        });
        chip->addWidget(caption, 0, Qt::AlignLeft);
        chip->addWidget(m_model, 0, Qt::AlignLeft);
        layout->addWidget(m_chipSection);
    }

    auto *channels = new QWidget;
    auto *channelColumn = controlsColumn(channels, kSectionSpacing);
    m_channelLabel = new M8Label(facts.kind == ChipKind::module ? QStringLiteral("Channels")
                                                                : QStringLiteral("Voices"),
                                 true);
    channelColumn->addWidget(m_channelLabel, 0, Qt::AlignLeft);
    auto *grid = new QWidget;
    auto *gridLayout = new AdaptiveGridLayout(channelColumnWidth(), kGridSpacing, grid);
    const QString word =
        facts.kind == ChipKind::module ? QStringLiteral("Channel") : QStringLiteral("Voice");
    // At least one toggle is made, even when the facts give no channels. Labels count from 1 but
    // stored indexes from 0: the toggle marked "3" mutes index 2.
    for (int index = 0; index < std::max(facts.channels, 1); ++index) {
        const QString number = QString::number(index + 1);
        auto *toggle = new M8LEDToggle(number);
        toggle->setHelp(word + u' ' + number +
                        QStringLiteral(": off is silent — heard at once, and in the render"));
        toggle->setPlateHeight(kToggleHeight);
        toggle->setAccessibleName(word + u' ' + number);
        connect(toggle, &M8LEDToggle::toggled, this, [this, index](bool on) {
            // The settings list what is silent, so switching a voice on removes its index and
            // switching it off adds it.
            store([&](ChipSettings &s) {
                if (on)
                    s.muted.remove(index);
                else
                    s.muted.insert(index);
            });
            changeSent(index, on ? QStringLiteral("on") : QStringLiteral("off"));
        });
        gridLayout->addWidget(toggle);
        m_channelToggles << toggle;
    }
    channelColumn->addWidget(grid);
    m_onItsWayLine = new M8AnnouncedLine<WrappedText>(
        textLine(M8Theme::TextRole::caption, &M8Theme::Palette::ink2));
    channelColumn->addWidget(m_onItsWayLine);
    m_formatNote = textLine(M8Theme::TextRole::caption, &M8Theme::Palette::ink2);
    m_formatNote->setText(
        sid ? QStringLiteral("Written as 44.1 kHz mono; staged for the M8 as 44.1 kHz · 16-bit.")
            : QStringLiteral(
                  "Written as 44.1 kHz stereo; staged for the M8 as 44.1 kHz · 16-bit."));
    channelColumn->addWidget(m_formatNote);
    layout->addWidget(channels);

    m_render = new M8GhostButton(QStringLiteral("Open in Editor"), QString(), M8ButtonSize::md);
    m_render->setToolTip(QStringLiteral("What is set here, rendered into the sample editor"));
    m_render->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_render, &M8PressableButton::clicked, this, &ChipControls::startRender);
    // The indicator is a child of the button but in no layout, so placeProgress positions it by
    // hand. The event filter installed below repeats that whenever the button changes size.
    m_progress = new BusyIndicator(m_render);
    m_progress->hide();
    m_render->installEventFilter(this);
    layout->addWidget(m_render);

    m_renderFailure = textLine(M8Theme::TextRole::small, &M8Theme::Palette::err);
    layout->addWidget(m_renderFailure);

    // The cast holds because the constructor made this layout as a QVBoxLayout through
    // controlsColumn. Adding the section gives it its parent, and as the last item it lands below
    // the transport and the error line after each rebuild.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_tune);
}

// The event is only observed: it is passed to the base class, so the button still handles its own
// resize.
bool ChipControls::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_render && event->type() == QEvent::Resize)
        placeProgress();
    return QWidget::eventFilter(watched, event);
}

// Sits at the right edge, centred vertically. For a button 200 by 32 and an indicator 16 by 16, x
// is 200 - 8 - 16 = 176 and y is 16 - 8 = 8.
void ChipControls::placeProgress()
{
    if (!m_render || !m_progress)
        return;
    const QRectF bounds = m_render->bounds();
    const QSize side = m_progress->sizeHint();
    m_progress->setGeometry(int(bounds.right() - kProgressInset - side.width()),
                            int(bounds.center().y() - side.height() / 2.0), side.width(),
                            side.height());
}

// Safe to call at any time after construction, since it reads current state and does not depend on
// which signal came.
void ChipControls::refresh()
{
    const QString &url = m_node.url;
    m_drawn.playing = m_session.audition().playingURL() == url;
    m_drawn.starting = m_chip.chipPreviewLoading() == url;
    m_drawn.rendering = m_chip.chipRendering() == url;

    // Starting takes precedence in the title, but the icon follows playing alone, so a tune that
    // is both reads "Starting…" beside the stop icon.
    m_play->setTitle(m_drawn.starting  ? QStringLiteral("Starting…")
                     : m_drawn.playing ? QStringLiteral("Stop")
                                       : QStringLiteral("Play"));
    m_play->setSystemImage(m_drawn.playing ? QStringLiteral("stop.fill")
                                           : QStringLiteral("play.fill"));
    m_loop->setOn(m_session.audition().isLoopOn());

    const std::optional<FileNode> &selected = m_session.selectedNode();
    const std::optional<QString> &previewError = m_chip.chipPreviewError();
    // The error is plain text without a file, so it is taken to concern the selected node; the
    // render failure further down carries its own URL.
    const bool showsPreviewError = previewError && selected && selected->url == url;
    m_previewError->setText(showsPreviewError ? *previewError : QString());
    m_previewError->setVisible(showsPreviewError);

    if (m_facts)
        refreshTune();
}

// Needs facts and a built section. It fills m_drawn first, because the widgets below and later the
// knob, drag and render handlers read from it.
void ChipControls::refreshTune()
{
    const ChipTuneFacts &facts = *m_facts;
    const ChipSettings settings = m_chip.chipSettings(m_node.url);
    m_drawn.song = settings.song.value_or(facts.startSong);
    // The length function may be empty, and calling an empty std::function throws, so it is tested
    // first. A function that is present may still answer that the length is unknown.
    m_drawn.songLength = facts.songLength ? facts.songLength(m_drawn.song) : std::nullopt;
    m_drawn.effectiveLength = settings.renderLength(m_drawn.songLength);
    // Asked of the stored settings, whereas the whole length below is asked of default ones, so
    // the two can differ once a start is set.
    m_drawn.longestLength = settings.longestLength(m_drawn.songLength);
    // From the song's beginning.
    m_drawn.wholeLength = m_drawn.songLength
                              ? std::optional(ChipSettings().longestLength(m_drawn.songLength))
                              : std::nullopt;

    // The playhead takes two positions, not a start and a length: start 20 with length 30 becomes
    // 20 to 50.
    m_playhead->setRange({settings.start, settings.start + m_drawn.effectiveLength});
    m_playhead->setEndsAtRange(settings.length.has_value());
    m_playhead->setSongLength(m_drawn.songLength);
    if (m_songStepper)
        m_songStepper->setValue(m_drawn.song);

    // The top is kept at 0.5 or more, so a very short song still leaves the knob a range.
    m_startKnob->setRange(0, m_drawn.songLength ? std::max(*m_drawn.songLength, 0.5)
                                                : kUnknownStartTop);
    m_startKnob->setValue(settings.start);
    m_lengthKnob->setRange(0.5, m_drawn.longestLength);
    m_lengthKnob->setValue(m_drawn.effectiveLength);
    m_whole->setVisible(m_drawn.wholeLength.has_value());
    // Disabled when pressing it would change nothing. The exact comparison is against the same
    // figure the button stores; an unset length leaves it enabled even if the range happens to
    // match.
    m_whole->setEnabled(!(settings.start == 0 && settings.length && m_drawn.wholeLength &&
                          *settings.length == *m_drawn.wholeLength));

    if (m_model)
        m_model->setSelection(int(settings.model));
    for (qsizetype index = 0; index < m_channelToggles.size(); ++index)
        m_channelToggles.at(index)->setOn(!settings.muted.contains(int(index)));

    m_render->setTitle(m_drawn.rendering ? QStringLiteral("Rendering…")
                                         : QStringLiteral("Open in Editor"));
    // At least one voice must be audible: with three voices, two muted still allow a render and
    // three do not. A running render also blocks a second one.
    m_render->setEnabled(!m_drawn.rendering && settings.muted.size() < facts.channels);
    m_progress->setVisible(m_drawn.rendering);
    placeProgress();

    const std::optional<std::pair<QString, QString>> &failure = m_chip.chipRenderFailure();
    const bool failed = failure && failure->first == m_node.url;
    m_renderFailure->setText(failed ? failure->second : QString());
    m_renderFailure->setVisible(failed);
}

void ChipControls::changeSent(int control, const QString &state)
{
    AudioPlayerService &player = m_session.audition().player();
    // Without a change under way on this very tune there is nothing to wait for; the setting has
    // been stored all the same.
    if (!player.isStreamChanging() || player.currentURL() != m_node.url)
        return;
    // Told once, as the first change goes on its way; the toggles say which are.
    const QString name =
        control < 0 ? QStringLiteral("Chip") : m_channelToggles.at(control)->accessibleName();
    // Must be tested before the control is added below. Switching voice 2 off first shows "Voice 2
    // off, on its way"; a change to voice 3 before that is heard only marks its toggle.
    if (m_onItsWay.isEmpty() && m_onItsWayLine)
        m_onItsWayLine->showText(name + u' ' + state + QStringLiteral(", on its way"));
    // A control changed twice while waiting is listed once.
    if (!m_onItsWay.contains(control))
        m_onItsWay << control;
    showOnItsWay();
}

void ChipControls::showOnItsWay()
{
    // An empty list clears the line, which happens when the player has caught up.
    if (m_onItsWay.isEmpty() && m_onItsWayLine)
        m_onItsWayLine->showText(std::nullopt);
    const QString onItsWay = QStringLiteral("on its way");
    if (m_model)
        m_model->setAccessibleDescription(m_onItsWay.contains(-1) ? onItsWay : QString());
    for (qsizetype index = 0; index < m_channelToggles.size(); ++index)
        m_channelToggles.at(index)->setAccessibleDescription(
            m_onItsWay.contains(int(index)) ? onItsWay : QString());
}

// Reads, changes and hands back the settings in one go. The change runs before this returns, so
// callers may capture locals by reference. Nothing is redrawn here; that follows from the settings
// signal.
void ChipControls::store(const std::function<void(ChipSettings &)> &change)
{
    ChipSettings settings = m_chip.chipSettings(m_node.url);
    change(settings);
    m_chip.updateChipSettings(settings, m_node);
}

void ChipControls::chooseSong(int n)
{
    if (!m_facts)
        return;
    const ChipTuneFacts facts = *m_facts;
    store([&](ChipSettings &s) {
        s.song = n;
        // Start and Length stay; a song of a known length keeps them within it.
        const std::optional<double> songLength =
            facts.songLength ? facts.songLength(n) : std::nullopt;
        if (!songLength)
            return;
        // In a 100 s song a start of 120 becomes 99.5, leaving half a second. For a song under
        // half a second the inner max makes the upper bound 0, since std::clamp needs it no lower
        // than the lower one. Start is settled before length because the longest length is asked
        // of the settings as just changed. An unset length stays unset.
        s.start = std::clamp(s.start, 0.0, std::max(*songLength - 0.5, 0.0));
        if (s.length)
            s.length = std::min(*s.length, s.longestLength(songLength));
    });
}

// Each call works from the range as it was at the press, not from the stored one, so successive
// calls during one drag do not add up.
void ChipControls::applyRangeDrag(ChipRangeHandle handle, ChipTimeRange atPress, double delta,
                                  bool alt)
{
    const ChipRangeDrag window =
        dragChipRange(handle, atPress.lower, atPress.upper, delta, alt, m_drawn.songLength);
    store([&](ChipSettings &s) {
        s.start = window.start;
        s.length = window.length;
    });
}

// Does nothing without facts. The song length comes from the last redraw, while the chip previews
// are given the URL to find the rest. The backup set and the editor callback are passed without
// being moved from, so they remain for another render. Progress and failure come back through
// chipRenderChanged.
void ChipControls::startRender()
{
    if (!m_facts)
        return;
    const ChipRender request =
        m_chip.chipRender(m_node.url, m_facts->kind, m_drawn.songLength, m_facts->startSong);
    m_chip.renderChipTune(m_node.url, request, m_backupSet, m_openInEditor);
}

} // namespace quillo
