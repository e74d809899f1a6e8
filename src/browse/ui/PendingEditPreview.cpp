/*
 * Shows one pending edit in a scrolling column: name, failure, play button, staged file summary,
 * facts and actions. show is the single entry for new data; it stores the whole state in m_shown,
 * updates the fixed widgets in place and rebuilds the fact and action rows only when their part of
 * the state changed. Clicks leave as playRequested and actionTriggered, so the owner acts and then
 * calls show again. The text getters read back what the widgets hold.
 */
#include "browse/ui/PendingEditPreview.h"

#include "browse/ui/StagedFileSummary.h"
#include "core/DateText.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/PaletteBand.h"
#include "design/components/WrappedText.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFontMetricsF>

#include <cmath>

namespace quillo {

namespace {

using M8Theme::TextRole;

// Returns a function, not a font, so that the typography of the current theme is read anew at each
// call.
std::function<QFont()> previewMono(double base, QFont::Weight weight, double tracking = 0)
{
    return [base, weight, tracking] {
        QFont font = Theme::current().m8Typography().monoFont(base, weight);
        if (tracking > 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        return font;
    };
}

// Takes a pointer to the palette's member, so the colour is looked up in whichever palette is
// current when the function runs.
std::function<QColor()> previewInk(QColor M8Theme::Palette::*colour)
{
    return [colour] { return Theme::current().m8Palette().*colour; };
}

// Empties a section for rebuilding. It goes one level deep, which fits rows that are either a
// widget or a flat line of widgets; a layout nested further would leave its widgets behind.
void clearPreviewLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *innerItem = inner->takeAt(0)) {
                // A layout item does not own its widget, so deleting the item alone would leave
                // the widget on screen under its parent.
                delete innerItem->widget();
                delete innerItem;
            }
        }
        // Null for an inner layout, where the delete does nothing and the next line removes the
        // layout itself.
        delete item->widget();
        delete item;
    }
}

QVBoxLayout *previewSection(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The widgets start without a parent; adding them to the column, or adding their section's layout
// to it, makes `content` their parent and owner.
PendingEditPreview::PendingEditPreview(QWidget *parent)
    : QScrollArea(parent),
      m_name(new WrappedText(
          {},
          {[] { return Theme::current().m8Typography().font(TextRole::heading, QFont::DemiBold); },
           previewInk(&M8Theme::Palette::ink0)})),
      m_failure(new WrappedText(
          {},
          {[] { return Theme::current().m8Typography().font(TextRole::caption, QFont::Normal); },
           previewInk(&M8Theme::Palette::err)})),
      m_play(new M8GhostButton(QStringLiteral("\u25B6 PLAY"))), m_summary(new StagedFileSummary),
      m_missing(new LineText(kStagedMissing,
                             {previewMono(10, QFont::Normal), previewInk(&M8Theme::Palette::err)})),
      m_facts(previewSection(6)), m_warning(nullptr), m_actions(previewSection(8))
{
    setAccessibleName(QStringLiteral("Pending edit"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    QVBoxLayout *header = previewSection(4);
    header->addWidget(new M8Label(QStringLiteral("Pending Edit"), true));
    header->addWidget(m_name);
    column->addLayout(header);
    column->addWidget(m_failure);
    column->addWidget(m_play, 0, Qt::AlignLeft);
    column->addWidget(m_summary);
    column->addWidget(m_missing);
    // Stays empty until the first show; the section keeps its place in the column, so rebuilt rows
    // always land between the summary and the actions.
    column->addLayout(m_facts);
    QVBoxLayout *actions = previewSection(8);
    actions->addWidget(new M8Label(QStringLiteral("Actions"), true));
    actions->addLayout(m_actions);
    column->addLayout(actions);
    column->addStretch(1);
    setWidget(content);

    // Palettes and maximum heights are copied values that do not follow the theme by themselves,
    // so this runs once now and again at each theme change.
    const auto paintBackground = [this, content] {
        QPalette palette = viewport()->palette();
        palette.setColor(QPalette::Window, Theme::current().m8Palette().bg1);
        viewport()->setPalette(palette);
        viewport()->setAutoFillBackground(true);
        content->setPalette(palette);
        // A failure shows four lines at most.
        const QFont font = Theme::current().m8Typography().font(TextRole::caption, QFont::Normal);
        // Rounded up so that the last line is not cut: a font height of 13.2 gives 52.8, hence 53
        // pixels.
        m_failure->setMaximumHeight(static_cast<int>(std::ceil(4 * QFontMetricsF(font).height())));
        const QFont name = Theme::current().m8Typography().font(TextRole::heading, QFont::DemiBold);
        m_name->setMaximumHeight(static_cast<int>(std::ceil(2 * QFontMetricsF(name).height())));
    };
    paintBackground();
    connect(&Theme::current(), &Theme::changed, this, paintBackground);
    connect(m_play, &M8GhostButton::clicked, this, &PendingEditPreview::playRequested);
}

// Lists caption and value in display order. An empty caption marks a value that rebuildFacts draws
// as a badge instead of a captioned line.
QList<std::pair<QString, QString>> PendingEditPreview::facts(const PendingEditRow &row)
{
    QList<std::pair<QString, QString>> lines{{QStringLiteral("KIND"), rawValue(row.kind)},
                                             {QStringLiteral("TARGET"), row.target}};
    // With a macPath the origin badge stands above SOURCE and there is no ROTATION line, since
    // such an edit comes from no backup version.
    if (row.macPath) {
        lines.append({QString(), row.originBadge.toUpper()});
        lines.append({QStringLiteral("SOURCE"), *row.macPath});
    } else {
        lines.append({QStringLiteral("SOURCE"), row.source});
        lines.append({QStringLiteral("ROTATION"), row.versionFolder});
    }
    lines.append({QStringLiteral("STAGED"), abbreviatedDateTimeText(row.createdAt)});
    return lines;
}

std::optional<QString> PendingEditPreview::warning(const PendingEditRow &row, bool sourceExists)
{
    if (sourceExists)
        return std::nullopt;
    return row.macPath ? QStringLiteral("FILE MISSING / CHANGED")
                       : QStringLiteral("SOURCE VERSION NO LONGER EXISTS");
}

void PendingEditPreview::show(const Shown &shown)
{
    // Both comparisons need the old state, so they must come before m_shown is overwritten. When
    // only isPlaying changes, both are true and the rows and buttons stay as they are.
    const bool sameFacts =
        m_shown && m_shown->row == shown.row && m_shown->sourceExists == shown.sourceExists;
    const bool sameActions = m_shown && m_shown->actions == shown.actions;
    m_shown = shown;
    const PendingEditRow &row = shown.row;
    // "/Samples/kick.wav" has its last slash at 8, so the name starts at 9; without a slash
    // lastIndexOf gives -1 and the whole target is shown.
    m_name->setText(row.target.mid(row.target.lastIndexOf(u'/') + 1));
    m_failure->setText(row.failure.value_or(QString()));
    m_failure->setHidden(!row.failure);
    m_play->setHidden(!shown.stagedURL);
    m_summary->setVisible(shown.stagedURL.has_value() && m_summary->metadata().has_value());
    m_missing->setHidden(shown.stagedURL.has_value());
    m_play->setTitle(shown.isPlaying ? QStringLiteral("\u25A0 STOP")
                                     : QStringLiteral("\u25B6 PLAY"));
    m_play->setAccessibleToggle(QStringLiteral("Play"), shown.isPlaying);
    if (shown.stagedURL) {
        // Hidden until its facts arrive; it shows itself then.
        m_summary->setUrl(*shown.stagedURL);
    } else {
        // A read still running for the edit shown before would show that file's facts here.
        m_summary->clear();
    }
    // Runs after m_shown is set, because both rebuilds read the state from there and not from the
    // argument.
    if (!sameFacts)
        rebuildFacts();
    if (!sameActions)
        rebuildActions();
}

void PendingEditPreview::rebuildFacts()
{
    clearPreviewLayout(m_facts);
    m_factTexts.clear();
    // m_factTexts is filled alongside the widgets, a badge as its bare value and a line as "TARGET
    // /Samples/kick.wav"; the warning is not part of it.
    for (const auto &[caption, value] : facts(m_shown->row)) {
        if (caption.isEmpty()) {
            m_facts->addWidget(new M8Badge(value, M8Tone::neutral), 0, Qt::AlignLeft);
            m_factTexts.append(value);
            continue;
        }
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *captionText = new LineText(
            caption, {previewMono(9, QFont::Bold, 1.2), previewInk(&M8Theme::Palette::ink2)});
        captionText->setFixedWidth(78);
        line->addWidget(captionText, 0, Qt::AlignTop);
        // Elided on the left so that a long path keeps its file name; the tooltip holds the full
        // value.
        auto *valueText = new LineText(value, {previewMono(12, QFont::DemiBold),
                                               previewInk(&M8Theme::Palette::ink0), Qt::ElideLeft});
        valueText->setToolTip(value);
        line->addWidget(valueText, 1, Qt::AlignTop);
        m_facts->addLayout(line);
        m_factTexts.append(caption + u' ' + value);
    }
    const std::optional<QString> warned = warning(m_shown->row, m_shown->sourceExists);
    // clearPreviewLayout deleted the former warning line with the rest of the section, so the
    // pointer must be replaced on every rebuild, even when there is nothing to warn of and the new
    // line is hidden.
    m_warning = new LineText(warned.value_or(QString()),
                             {previewMono(9, QFont::Bold), previewInk(&M8Theme::Palette::warn)});
    m_warning->setHidden(!warned);
    m_facts->addWidget(m_warning);
}

void PendingEditPreview::rebuildActions()
{
    clearPreviewLayout(m_actions);
    m_actionButtons.clear();
    for (const PendingEditAction &action : m_shown->actions) {
        // A divider adds no button, so positions in m_actionButtons and in the actions differ:
        // with change, open, divider and discard, discard is button 2 but action 3.
        if (action.kind == PendingEditAction::Kind::divider) {
            m_actions->addWidget(PaletteBand::rule());
            continue;
        }
        auto *button = new M8GhostButton(action.label, {}, M8ButtonSize::sm);
        // Disabled items, such as a missing source, stay visible as buttons that cannot be clicked
        // and serve as a notice.
        button->setEnabled(action.enabled);
        // The kind is captured by value, because `action` refers into m_shown, which the next show
        // replaces.
        connect(button, &M8GhostButton::clicked, this,
                [this, kind = action.kind] { Q_EMIT actionTriggered(kind); });
        m_actions->addWidget(button, 0, Qt::AlignLeft);
        m_actionButtons.append(button);
    }
}

QString PendingEditPreview::headerText() const
{
    return m_name->text();
}

std::optional<QString> PendingEditPreview::failureText() const
{
    // isHidden asks about this widget's own state, so the answer also holds while the whole
    // preview is off screen, where isVisible would be false.
    if (m_failure->isHidden())
        return std::nullopt;
    return m_failure->text();
}

std::optional<QString> PendingEditPreview::playTitle() const
{
    if (m_play->isHidden())
        return std::nullopt;
    return m_play->title();
}

bool PendingEditPreview::showsStagedMissing() const
{
    return !m_missing->isHidden();
}

QStringList PendingEditPreview::factTexts() const
{
    return m_factTexts;
}

std::optional<QString> PendingEditPreview::warningText() const
{
    // m_warning is null until the first show has built the facts.
    if (!m_warning || m_warning->isHidden())
        return std::nullopt;
    return m_warning->text();
}

} // namespace quillo
