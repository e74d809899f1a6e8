/*
 * Builds the settings rows once in the constructor, then refreshes their contents through
 * showInfo() for the rsync in use and showCandidates() for the two candidates. Picking a candidate
 * just writes the setting; the settingChanged handler then updates m_choice and the picker and
 * starts a new detection, so a path changed elsewhere takes the same route. Detection and
 * candidate probes run on m_workers and hand their results back to lambdas that store and show
 * them. Each new detection stops the one before it and raises m_generation, so a late result can
 * be recognised. Text colours are callbacks that read the current members, which is why state is
 * stored before the widgets are updated.
 */
#include "app/settings/AdvancedSection.h"

#include "app/settings/SettingsRows.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SegmentedOption.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8Toggle.h"
#include "design/components/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillo {

namespace {

using Kind = AdvancedSection::RsyncInfo::Kind;

// Makes an empty text line whose font and colour are callbacks, so both can follow the theme and
// the section's state. The caller sets the text later and places the widget in a layout. Long text
// is elided in the middle by default, which keeps both ends of a version string readable.
LineText *line(std::function<QFont()> font, std::function<QColor()> colour,
               Qt::TextElideMode elide = Qt::ElideMiddle)
{
    LineText::Style style;
    style.font = std::move(font);
    style.colour = std::move(colour);
    style.elide = elide;
    return new LineText({}, style);
}

QFont roleFont(QFont::Weight weight = QFont::Normal)
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::small, weight);
}

} // namespace

// With candidates given, the choice is worked out from their two paths and the stored one; their
// own selection is not used. Otherwise RsyncChoice::current() finds them.
AdvancedSection::AdvancedSection(AppSettings &settings, std::optional<RsyncChoice> candidates,
                                 QWidget *parent)
    : M8SettingsSection(QStringLiteral("Advanced"), parent), m_settings(settings),
      m_choice(candidates ? RsyncChoice::describe(settings.rsyncPath(), candidates->builtInPath,
                                                  candidates->homebrewPath)
                          : RsyncChoice::current(settings.rsyncPath()))
{
    // The row callbacks below refer to the settings object itself, as m_settings does, so it must
    // outlive this section.
    AppSettings &s = settings;
    addWidget(new M8SettingsRow(
        QStringLiteral("Recognize other SD cards"),
        QStringLiteral("Also back up SD cards and USB drives from other devices. M8 features "
                       "like song and instrument details apply to M8 cards only."),
        settingsRows::toggle(
            s, AppSettings::kRecognizeOtherCardsKey, [&s] { return s.recognizeOtherCards(); },
            [&s](bool on) { s.setRecognizeOtherCards(on); })));
    addWidget(new M8SettingsRow(
        QStringLiteral("Identify M8 when connected"),
        QStringLiteral("Asks an M8 in normal USB mode for its model and firmware version when "
                       "it appears, for firmware updates. Never while its card is in use."),
        settingsRows::toggle(
            s, AppSettings::kIdentifyM8OnConnectKey, [&s] { return s.identifyM8OnConnect(); },
            [&s](bool on) { s.setIdentifyM8OnConnect(on); })));
    addWidget(new M8SettingsRow(
        QStringLiteral("Dither 16-bit files"),
        QStringLiteral("Adds a tiny noise when the sample editor writes 16-bit files — export "
                       "and staging to the card — so quiet fades don't turn into distortion. "
                       "Unedited samples stay bit-exact."),
        settingsRows::toggle(
            s, AppSettings::kDitherOnExportKey, [&s] { return s.ditherOnExport(); },
            [&s](bool on) { s.setDitherOnExport(on); })));

    using Source = RsyncChoice::Source;
    m_picker = new M8Segmented;
    // Each option carries its Source as an int, which the activated handler casts back. The last
    // field is true for a candidate without a path.
    m_picker->setOptions({{QVariant::fromValue(int(Source::builtIn)),
                           QStringLiteral("System"),
                           {},
                           !m_choice.builtInPath.has_value()},
                          {QVariant::fromValue(int(Source::homebrew)),
                           QStringLiteral("Local"),
                           {},
                           !m_choice.homebrewPath.has_value()}});
    // A custom path has a Source that is not among the two options, so neither of them matches the
    // selection then.
    m_picker->setSelection(int(m_choice.selected));
    // The picker does not touch m_choice itself. The new selection comes back through the
    // settingChanged handler further down.
    connect(m_picker, &M8Segmented::activated, this,
            [this](const QVariant &value) { selectRsyncSource(Source(value.toInt())); });
    addWidget(new M8SettingsRow(QStringLiteral("rsync"),
                                QStringLiteral("The rsync that copies and checks your files: the "
                                               "system's, or a locally built one when installed."),
                                m_picker));

    // Returns a font callback that holds its own copy of the size, because the callback lives on
    // in the widget after this constructor has ended.
    const auto mono = [](double base) {
        return [base] { return Theme::current().m8Typography().monoFont(base, QFont::Normal); };
    };
    // The colour is looked up from m_choice whenever it is asked for: the strong ink for a
    // candidate with a path, a paler one for a missing candidate.
    m_builtInLine = line(mono(11), [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        return m_choice.builtInPath ? p.ink1 : p.ink3;
    });
    addWidget(new M8SettingsRow(QStringLiteral("System"),
                                QStringLiteral("/usr/bin/rsync, from the distribution."),
                                m_builtInLine));
    m_homebrewLine = line(mono(11), [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        return m_choice.homebrewPath ? p.ink1 : p.ink3;
    });
    addWidget(new M8SettingsRow(QStringLiteral("Local"), m_choice.homebrewPath, m_homebrewLine));

    m_pathWell = settingsRows::pathWell(s.rsyncPath());
    m_pathRow = new M8SettingsRow(QStringLiteral("rsync path"), QString(), m_pathWell);
    addWidget(m_pathRow);

    auto *version = new QWidget;
    auto *versionColumn = new QVBoxLayout(version);
    versionColumn->setContentsMargins(0, 0, 0, 0);
    versionColumn->setSpacing(2);
    // Stands in for the summary and family lines while there is no version to show. Its colour
    // separates the two cases: err for a failed detection, ink2 while one is running.
    m_versionState = line([] { return roleFont(); },
                          [this] {
                              return m_info.kind == Kind::notExecutable
                                         ? Theme::current().m8Palette().err
                                         : Theme::current().m8Palette().ink2;
                          });
    m_summary = line([] { return Theme::current().m8Typography().monoFont(11, QFont::DemiBold); },
                     [] { return Theme::current().m8Palette().ink0; });
    m_family = line(mono(10), [] { return Theme::current().m8Palette().ink2; });
    for (LineText *part : {m_versionState, m_summary, m_family})
        versionColumn->addWidget(part, 0, Qt::AlignRight);
    addWidget(new M8SettingsRow(QStringLiteral("rsync version"),
                                QStringLiteral("Version and checksum of the rsync in use."),
                                version));

    // Fills one of the Capability members with its symbol and text and returns the box that holds
    // them. The members must be filled before showInfo() first runs, as it writes to both
    // pointers.
    const auto capability = [this](Capability &into) {
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        into.symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 12,
                                     [] { return Theme::current().m8Palette().ok; });
        // The callback keeps the address of the member pointer, not its value, because the pointer
        // is assigned only after line() returns. This works because `into` is a member of the
        // section and not a local of the constructor.
        into.text = line([] { return roleFont(QFont::DemiBold); },
                         [this, text = &into.text] {
                             const M8Theme::Palette &p = Theme::current().m8Palette();
                             if (m_info.kind == Kind::loading)
                                 return p.ink2;
                             // The displayed text decides the colour, so the word must stay
                             // identical to the one returned by linkDestStatus() and
                             // progressStatus(). Any other text is drawn as a warning.
                             return (*text)->text() == QLatin1String("Supported") ? p.ok : p.warn;
                         },
                         Qt::ElideNone);
        row->addWidget(into.symbol);
        row->addWidget(into.text);
        return box;
    };
    addWidget(new M8SettingsRow(
        QStringLiteral("Incremental (link-dest)"),
        QStringLiteral("Required for hardlinked deltas. Supported by all rsync 3.x builds."),
        capability(m_linkDest)));
    addWidget(
        new M8SettingsRow(QStringLiteral("Progress bar (--info=progress2)"),
                          QStringLiteral("Needed for live % during transfer. rsync 3.1 or later."),
                          capability(m_progress)));

    // Handles changes from the picker and from elsewhere alike. The candidate paths found at
    // construction are reused, so a change of the setting does not search the machine again.
    connect(&s, &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key != AppSettings::kRsyncPathKey)
            return;
        m_choice = RsyncChoice::describe(m_settings.rsyncPath(), m_choice.builtInPath,
                                         m_choice.homebrewPath);
        m_picker->setSelection(int(m_choice.selected));
        loadRsyncInfo();
    });
    // Comes last because these calls write to the widgets made above. The two loads are
    // independent: one asks the rsync in use, the other the candidates.
    showCandidates();
    loadRsyncInfo();
    probeCandidates();
}

AdvancedSection::~AdvancedSection()
{
    // Asks a detection still running to stop early. The candidate probes are not started with this
    // stop source.
    m_versionStop.request_stop();
}

void AdvancedSection::selectRsyncSource(RsyncChoice::Source source)
{
    // Stays empty for `custom` and for a candidate that is not installed, and then the stored path
    // is left alone.
    std::optional<QString> path;
    if (source == RsyncChoice::Source::builtIn)
        path = m_choice.builtInPath;
    else if (source == RsyncChoice::Source::homebrew)
        path = m_choice.homebrewPath;
    if (path)
        m_settings.setRsyncPath(*path);
}

QString AdvancedSection::familyLabel(const RsyncVersion &version)
{
    switch (version.kind()) {
    case RsyncVersion::Kind::v31:
        return QStringLiteral("rsync 3.1");
    case RsyncVersion::Kind::v32v33:
        return QStringLiteral("rsync 3.2 or later");
    case RsyncVersion::Kind::systemOrOpenrsync:
        return QStringLiteral("openrsync / Samba 2.6.9");
    // Leaves the switch for the shared return below, which also covers a value outside the
    // enumerators.
    case RsyncVersion::Kind::unsupported:
        break;
    }
    return QStringLiteral("unsupported");
}

std::optional<QString> AdvancedSection::linkDestStatus(const RsyncInfo &info)
{
    if (info.kind == Kind::loading)
        return std::nullopt;
    // The version is set only once detection has succeeded, so the kind must be tested before it
    // is dereferenced. Every recognised family counts here, including openrsync and 2.6.9.
    const bool supported =
        info.kind == Kind::loaded && info.version->kind() != RsyncVersion::Kind::unsupported;
    return supported ? QStringLiteral("Supported") : QStringLiteral("Not supported");
}

std::optional<QString> AdvancedSection::progressStatus(const RsyncInfo &info)
{
    if (info.kind == Kind::loading)
        return std::nullopt;
    // Stricter than the link-dest test: a version can be recognised and still not be modern. The
    // fallback text then tells the user that backups run without live progress.
    const bool supported = info.kind == Kind::loaded && info.version->isModern();
    return supported ? QStringLiteral("Supported") : QStringLiteral("Falls back to silent");
}

// Turns failures into a RsyncInfo with a reason instead of letting the exceptions handled here
// reach the worker. The version decides whether the binary is usable; the summary is read
// afterwards and can't turn a loaded result into a failed one.
AdvancedSection::RsyncInfo AdvancedSection::detect(const QString &path, std::stop_token stop)
{
    RsyncInfo info;
    // Returns before any program is started, which lets loadRsyncInfo() call this directly on the
    // GUI thread for an empty path.
    if (path.isEmpty()) {
        info.kind = Kind::notExecutable;
        info.reason = QStringLiteral("no rsync configured");
        return info;
    }
    try {
        info.version = RsyncVersion::detect(path, stop);
    } catch (const RsyncError &error) {
        info.kind = Kind::notExecutable;
        // An RsyncError is reduced to one of two fixed texts by its kind; other exceptions show
        // their own message.
        info.reason = error.kind() == RsyncError::Kind::notExecutable
                          ? QStringLiteral("not executable at this path")
                          : QStringLiteral("binary not runnable");
        return info;
    } catch (const std::exception &error) {
        info.kind = Kind::notExecutable;
        info.reason = QStringLiteral("detect failed: ") + QString::fromUtf8(error.what());
        return info;
    }
    info.kind = Kind::loaded;
    // The summary has three sources in turn: the binary probe, the trimmed version line, and a
    // placeholder when that line is absent or blank.
    if (const auto probed = RsyncBinaryInfo::probe(path, stop)) {
        info.summary = probed->summary();
    } else {
        const QString first = rsyncVersionLine(path, stop).value_or(QString()).trimmed();
        info.summary = first.isEmpty() ? QStringLiteral("(no version string)") : first;
    }
    return info;
}

void AdvancedSection::loadRsyncInfo()
{
    m_versionStop.request_stop();
    // A stop request can't be taken back, so the new detection needs a fresh source; with the old
    // one it would begin already stopped.
    m_versionStop = std::stop_source();
    // The number catches what the path alone can't. If the setting goes from A to B and back to A,
    // the first answer names the right path but carries generation 1 while the counter is at 3.
    const quint64 generation = ++m_generation;
    const QString path = m_settings.rsyncPath();
    m_pathWell->setText(path);
    settingsRows::setDescription(m_pathRow, m_choice.selected == RsyncChoice::Source::custom
                                                ? QStringLiteral("Set outside these two options. "
                                                                 "Pick one above to switch.")
                                                : QString());
    if (path.isEmpty()) {
        m_info = detect(path, {});
        showInfo();
        return;
    }
    // Back to the default state, loading, so the old version and capabilities are not shown under
    // the new path while the worker runs.
    m_info = RsyncInfo{};
    showInfo();
    m_workers.run(
        m_versionStop, [path](std::stop_token stop) { return detect(path, stop); },
        [this, generation, path](RsyncInfo info) {
            // An answer for a path that is no longer the stored one is stale.
            if (generation != m_generation || path != m_settings.rsyncPath())
                return;
            m_info = std::move(info);
            showInfo();
        });
}

// Clears the earlier results and probes the candidates that have a path. With neither installed it
// returns early, and candidatesProbed is not emitted.
void AdvancedSection::probeCandidates()
{
    m_builtIn.reset();
    m_homebrew.reset();
    showCandidates();
    // The paths are copied for the worker, which must not read m_choice while the GUI thread may
    // change it.
    const std::optional<QString> builtIn = m_choice.builtInPath;
    const std::optional<QString> homebrew = m_choice.homebrewPath;
    if (!builtIn && !homebrew)
        return;
    using Probes = std::pair<std::optional<RsyncBinaryInfo>, std::optional<RsyncBinaryInfo>>;
    // One after the other, never together.
    m_workers.run(
        [builtIn, homebrew](std::stop_token stop) {
            Probes probes;
            if (builtIn)
                probes.first = RsyncBinaryInfo::probe(*builtIn, stop);
            if (homebrew)
                probes.second = RsyncBinaryInfo::probe(*homebrew, stop);
            return probes;
        },
        [this](const Probes &probes) {
            m_builtIn = probes.first;
            m_homebrew = probes.second;
            showCandidates();
            Q_EMIT candidatesProbed();
        });
}

// Brings the version row and both capability rows in line with m_info, which must be set first.
// Either the state line is visible, or the summary and family lines are.
void AdvancedSection::showInfo()
{
    const bool loaded = m_info.kind == Kind::loaded;
    m_versionState->setVisible(!loaded);
    m_summary->setVisible(loaded);
    m_family->setVisible(loaded);
    if (loaded) {
        m_summary->setText(m_info.summary);
        m_family->setText(familyLabel(*m_info.version));
    } else {
        m_versionState->setText(m_info.kind == Kind::loading ? QStringLiteral("detecting…")
                                                             : m_info.reason);
        // The colour depends on m_info.kind as well as the theme, so a repaint is requested
        // explicitly.
        m_versionState->update();
    }
    const auto show = [this](Capability &capability, const std::optional<QString> &status) {
        capability.text->setText(status.value_or(QStringLiteral("checking…")));
        capability.symbol->setVisible(status.has_value());
        // An empty status compares unequal, so a row still being checked is not ok; its symbol is
        // hidden above anyway.
        const bool ok = status == QLatin1String("Supported");
        capability.symbol->setName(ok ? QStringLiteral("checkmark.circle.fill")
                                      : QStringLiteral("exclamationmark.triangle.fill"));
        // Holds the verdict by value but reads the palette at each call, so the symbol keeps its
        // meaning when the theme changes.
        capability.symbol->setColour([ok] {
            return ok ? Theme::current().m8Palette().ok : Theme::current().m8Palette().warn;
        });
        capability.text->update();
    };
    show(m_linkDest, linkDestStatus(m_info));
    show(m_progress, progressStatus(m_info));
    // A non-empty path gives two signals per load, one for loading and one for the result; an
    // empty path gives one.
    Q_EMIT rsyncInfoChanged();
}

void AdvancedSection::showCandidates()
{
    const auto text = [](const std::optional<QString> &path,
                         const std::optional<RsyncBinaryInfo> &info) {
        // The path is tested first, so a candidate that is not installed is not shown as being
        // detected.
        if (!path)
            return QStringLiteral("not installed");
        return info ? info->summary() : QStringLiteral("detecting…");
    };
    m_builtInLine->setText(text(m_choice.builtInPath, m_builtIn));
    m_homebrewLine->setText(text(m_choice.homebrewPath, m_homebrew));
}

} // namespace quillo
