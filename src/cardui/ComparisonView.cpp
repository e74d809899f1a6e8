/*
 * Lets the user pick two versions, starts their comparison and shows how it went. Picks and the
 * COMPARE press go to the model; the model's change signals come back into the sync methods, which
 * redraw the pickers, the button and one of four pages from the model's state. stateCase() is the
 * one place that decides which state is shown. m_focusFollows spans a run: it remembers that
 * COMPARE had the focus when pressed, so that syncState() can move the focus to the result when it
 * arrives.
 */
#include "cardui/ComparisonView.h"

#include "cardui/ChangeKindWord.h"
#include "cardui/ComparisonResultList.h"
#include "cardui/ComparisonViewModel.h"
#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/SymbolView.h"
#include "design/components/WrappedText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QStackedWidget>

#include <cmath>

namespace quillo {

namespace {

QFont tracked(QFont font, double tracking)
{
    // The spacing is in pixels and does not scale with the font, so 1.0 adds one pixel after each
    // letter at every size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

double roleBase(M8Theme::TextRole role)
{
    return M8Theme::baseSize(role);
}

// The sheet's text styles.
QFont titleFont()
{
    return m8Typography().font(M8Theme::TextRole::heading, QFont::Bold);
}
QFont fieldLabelFont()
{
    return tracked(m8Typography().monoFont(roleBase(M8Theme::TextRole::micro), QFont::Bold), 1.0);
}
QFont statusFont()
{
    return tracked(m8Typography().monoFont(roleBase(M8Theme::TextRole::caption), QFont::Bold), 1.2);
}
QFont pathAndHintFont()
{
    return m8Typography().monoFont(roleBase(M8Theme::TextRole::micro), QFont::Normal);
}
QFont errorFont()
{
    return m8Typography().font(M8Theme::TextRole::caption, QFont::Normal);
}
QFont headingFont()
{
    return m8Typography().displayFont();
}

// A row with `content` centred in all the space of its page.
QWidget *centredPage(QLayout *content, Qt::Alignment rowAlignment = Qt::AlignVCenter)
{
    // Equal stretches on both sides of the row and the content keep it in the middle, however
    // large the page is.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(content);
    row->addStretch(1);
    row->setAlignment(content, rowAlignment);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

// The pickers carry a version's url as their value. An invalid value is the unset option and gives
// no version, and so does a url that the model does not list.
std::optional<BackupVersion> versionFor(const ComparisonViewModel &model, const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    const QString url = value.toString();
    for (const BackupVersion &version : model.versions())
        if (version.url == url)
            return version;
    return std::nullopt;
}

// The way back from versionFor(): no version becomes the invalid value of the unset option.
QVariant valueFor(const std::optional<BackupVersion> &version)
{
    return version ? QVariant(version->url) : QVariant();
}

} // namespace

ComparisonView::ComparisonView(ComparisonViewModel *model, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    KeyboardFocus::handBackOnHide(*this);
    // The dialog takes over the model and deletes it with itself, so a caller must not delete it
    // too or expect it to outlive the dialog.
    m_model->setParent(this);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Compare Versions"));
    setFixedSize(kSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    header->addWidget(new LineText(QStringLiteral("COMPARE VERSIONS"),
                                   {titleFont, [] { return m8Palette().ink0; }}));
    header->addStretch(1);
    m_close = new M8GhostButton(QStringLiteral("CLOSE"), QString(), M8ButtonSize::sm);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Pickers and COMPARE, aligned at their bottoms.
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(16);
    // A picker is taller than the button, as its label stands above the dropdown. Bottom alignment
    // puts COMPARE level with the dropdowns.
    pickers->addWidget(makePicker(QStringLiteral("VERSION A (BASE)"), m_pickerA, true), 0,
                       Qt::AlignBottom);
    pickers->addWidget(makePicker(QStringLiteral("VERSION B (COMPARED)"), m_pickerB, false), 0,
                       Qt::AlignBottom);
    m_compare = new M8PrimaryButton(QStringLiteral("COMPARE"), QString(), M8ButtonSize::sm);
    m_compareOpacity = new QGraphicsOpacityEffect(m_compare);
    m_compare->setGraphicsEffect(m_compareOpacity);
    pickers->addWidget(m_compare, 0, Qt::AlignBottom);
    pickers->addStretch(1);
    column->addLayout(pickers);

    // Divider.
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    column->addWidget(divider);
    // A palette holds a fixed colour, so it has to be set again at each theme change. The divider
    // is the connection's context, which ends the connection when the divider goes.
    const auto paintDivider = [divider] {
        QPalette colours = divider->palette();
        colours.setColor(QPalette::Window, m8Palette().border1);
        divider->setPalette(colours);
    };
    paintDivider();
    connect(&Theme::current(), &Theme::changed, divider, paintDivider);

    // The state area.
    m_stateArea = new QStackedWidget;
    column->addWidget(m_stateArea, 1);

    auto *comparing = new QHBoxLayout;
    comparing->setSpacing(8);
    comparing->addWidget(new BusyIndicator, 0, Qt::AlignVCenter);
    m_status =
        new LineText(QStringLiteral("COMPARING…"), {statusFont, [] { return m8Palette().ink1; }});
    m_status->setAccessibleName(QStringLiteral("Comparing…"));
    comparing->addWidget(m_status, 0, Qt::AlignVCenter);
    m_comparingPage = centredPage(comparing);

    auto *error = new QHBoxLayout;
    error->setSpacing(8);
    // The symbol is sized from the text beside it: an ascent of 12.3 gives 13 + 1 = 14.
    const double errorSymbol = std::ceil(QFontMetricsF(errorFont()).ascent()) + 1;
    error->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), errorSymbol,
                                    [] { return m8Palette().warn; }),
                     0, Qt::AlignTop);
    m_error = new WrappedText(QString(), {errorFont, [] { return m8Palette().warn; }});
    m_errorLine = new M8AnnouncedLine<WrappedText>(m_error);
    error->addWidget(m_errorLine, 1, Qt::AlignTop);
    // The error text can wrap to several lines; top alignment keeps the symbol beside the first
    // one.
    m_errorPage = centredPage(error, Qt::AlignTop);

    m_resultsPage = new QWidget;
    auto *results = new QVBoxLayout(m_resultsPage);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(4);
    auto *summary = new QHBoxLayout;
    summary->setSpacing(8);
    // The order must match badgeTexts(), since syncState() pairs badges and texts by index: ok for
    // added, warn for modified, err for deleted.
    const M8Tone tones[] = {M8Tone::ok, M8Tone::warn, M8Tone::err};
    for (M8Tone tone : tones) {
        auto *badge = new M8Badge(QString(), tone, true);
        m_badges.append(badge);
        summary->addWidget(badge, 0, Qt::AlignVCenter);
    }
    summary->addStretch(1);
    results->addLayout(summary);
    m_results = new ComparisonResultList;
    results->addWidget(m_results, 1);

    auto *empty = new QVBoxLayout;
    empty->setSpacing(8);
    m_emptySymbol = new SymbolView(QString(), 35, [] { return m8Palette().ink2; });
    m_emptyHeading = new LineText(QString(), {headingFont, [] { return m8Palette().ink0; }});
    m_emptyHint = new LineText(QString(), {pathAndHintFont, [] { return m8Palette().ink2; }});
    empty->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    empty->addWidget(m_emptyHeading, 0, Qt::AlignHCenter);
    empty->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    m_emptyPage = centredPage(empty);

    for (QWidget *page : {m_comparingPage, m_errorPage, m_resultsPage, m_emptyPage})
        m_stateArea->addWidget(page);

    connect(m_close, &M8GhostButton::clicked, this, &QDialog::reject);
    connect(m_compare, &M8PrimaryButton::clicked, this, [this] {
        // The check is needed although the button can be turned off: during a run a focused
        // COMPARE stays on, and its press ends here.
        if (!canCompare())
            return;
        // Noted before compare() starts, because syncState() reads it as soon as the model reports
        // a change.
        m_focusFollows = m_compare->hasFocus();
        m_model->compare();
    });
    connect(m_model, &ComparisonViewModel::versionAChanged, this, [this] {
        syncPickers();
        syncCompareButton();
    });
    connect(m_model, &ComparisonViewModel::versionBChanged, this, [this] {
        syncPickers();
        syncCompareButton();
    });
    connect(m_model, &ComparisonViewModel::isComparingChanged, this, [this] {
        // After the run COMPARE is on before the focus may come back to it.
        syncCompareButton();
        syncState();
    });
    connect(m_model, &ComparisonViewModel::diffResultChanged, this, &ComparisonView::syncState);
    connect(m_model, &ComparisonViewModel::errorMessageChanged, this, &ComparisonView::syncState);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));

    // The signals report later changes only, so the model's state at the start is brought in by
    // hand. This has to come after the pickers, the button and the pages exist.
    syncPickers();
    syncCompareButton();
    syncState();
}

// The model is made without a parent here; the constructor it is passed to adopts it.
ComparisonView::ComparisonView(QList<BackupVersion> versions, QString rsyncPath, QWidget *parent)
    : ComparisonView(new ComparisonViewModel(std::move(versions), std::move(rsyncPath)), parent)
{}

ComparisonView::~ComparisonView() = default;

// Writes the new dropdown into the caller's pointer, so that syncPickers() can reach it later.
// forA decides which of the model's two versions a pick sets.
QWidget *ComparisonView::makePicker(const QString &label, M8Dropdown *&dropdown, bool forA)
{
    auto *picker = new QWidget;
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new LineText(label, {fieldLabelFont, [] { return m8Palette().ink2; }}), 0,
                      Qt::AlignLeft);

    // The first option has an invalid value, so picking it clears the version in the model.
    M8MenuOptions options{{QVariant(), unsetOptionLabel()}};
    for (const BackupVersion &version : m_model->versions())
        options.append({QVariant(version.url), version.folderName});
    dropdown = new M8Dropdown(options, QVariant(), label);
    column->addWidget(dropdown, 0, Qt::AlignLeft);
    connect(dropdown, &M8Dropdown::selectionPicked, this, [this, forA](const QVariant &value) {
        const std::optional<BackupVersion> version = versionFor(*m_model, value);
        if (forA)
            m_model->setVersionA(version);
        else
            m_model->setVersionB(version);
        // A pick the model did not take (an unknown value) shows the model's choice again.
        syncPickers();
    });
    return picker;
}

// Both versions must be set and no comparison may be running. Picking the same version twice is
// not ruled out here.
bool ComparisonView::canCompare() const
{
    return m_model->versionA() && m_model->versionB() && !m_model->isComparing();
}

// The three texts come in the order added, modified, deleted, and a kind without changes still
// gets its text. Two added files and one deleted give "2 ADDED", "0 MODIFIED", "1 DELETED".
QStringList ComparisonView::badgeTexts(const QList<FileDiff> &diffs)
{
    const auto count = [&diffs](FileDiff::Kind kind) {
        return std::count_if(diffs.begin(), diffs.end(),
                             [kind](const FileDiff &diff) { return diff.kind == kind; });
    };
    return {QString::number(count(FileDiff::Kind::added)) + QStringLiteral(" ADDED"),
            QString::number(count(FileDiff::Kind::modified)) + QStringLiteral(" MODIFIED"),
            QString::number(count(FileDiff::Kind::deleted)) + QStringLiteral(" DELETED")};
}

QString ComparisonView::resultListName(const QList<FileDiff> &diffs)
{
    return QStringLiteral("Differences, ") + spokenChangeCounts(diffs);
}

// The order of the checks sets the priority. A running comparison hides an earlier error or
// result, and an error hides a result. A result without entries means no differences, while no
// result at all means that nothing has been compared.
ComparisonView::StateCase ComparisonView::stateCase() const
{
    if (m_model->isComparing())
        return StateCase::comparing;
    if (m_model->errorMessage())
        return StateCase::error;
    if (m_model->diffResult())
        return m_model->diffResult()->isEmpty() ? StateCase::noDifferences : StateCase::results;
    return StateCase::nothingCompared;
}

QString ComparisonView::statusText() const
{
    // The label keeps its text while another page is shown, so the page is checked first. The
    // getters below do the same for their own pages and return an empty string when theirs is not
    // the current one.
    return m_stateArea->currentWidget() == m_comparingPage ? m_status->text() : QString();
}

QString ComparisonView::errorText() const
{
    return m_stateArea->currentWidget() == m_errorPage ? m_error->text() : QString();
}

QString ComparisonView::emptyHeading() const
{
    return m_stateArea->currentWidget() == m_emptyPage ? m_emptyHeading->text() : QString();
}

QString ComparisonView::emptyHint() const
{
    return m_stateArea->currentWidget() == m_emptyPage ? m_emptyHint->text() : QString();
}

QString ComparisonView::emptySymbol() const
{
    return m_stateArea->currentWidget() == m_emptyPage ? m_emptySymbol->name() : QString();
}

void ComparisonView::syncPickers()
{
    // The selection is taken from the model, not from the last pick, so the model has the final
    // say on what the pickers show.
    m_pickerA->setSelection(valueFor(m_model->versionA()));
    m_pickerB->setSelection(valueFor(m_model->versionB()));
}

void ComparisonView::syncCompareButton()
{
    const bool enabled = canCompare();
    // A COMPARE that has the focus as the comparison starts keeps it until the result comes
    // (turned off, Qt would hand it on): one move, to the result. A press meanwhile does nothing.
    m_compare->setEnabled(enabled || (m_model->isComparing() && m_compare->hasFocus()));
    // The dimming follows canCompare() and not the enabled state, so a COMPARE that stays on
    // during a run just to keep the focus still looks off.
    m_compareOpacity->setOpacity(enabled ? 1.0 : 0.4);
}

// Where the focus belongs in the current state: on the rows or the heading that tell the result,
// otherwise on COMPARE, from where the user can try again.
QWidget *ComparisonView::stateStop() const
{
    switch (stateCase()) {
    case StateCase::results:
        return m_results->rows();
    case StateCase::noDifferences:
        return m_emptyHeading;
    case StateCase::comparing:
    case StateCase::error:
    case StateCase::nothingCompared:
        break;
    }
    return m_compare;
}

// Brings the state area in line with the model and can be called at any time. The page is filled
// before it is shown, and the focus moves last, when its target is on the current page.
void ComparisonView::syncState()
{
    const StateCase state = stateCase();
    QWidget *page = state == StateCase::comparing ? m_comparingPage
                    : state == StateCase::error   ? m_errorPage
                    : state == StateCase::results ? m_resultsPage
                                                  : m_emptyPage;
    // A user who moved on to CLOSE during the run is left there: the focus is moved only from
    // COMPARE or from within the state area. This is worked out before the focus may be cleared
    // below, as afterwards neither test would hold.
    const bool follow =
        m_focusFollows && (m_compare->hasFocus() || KeyboardFocus::isInside(*m_stateArea));
    // The page that goes would hand the focus on to the next stop (CLOSE) on its way out.
    if (follow && page != m_stateArea->currentWidget() && KeyboardFocus::isInside(*m_stateArea))
        QApplication::focusWidget()->clearFocus();
    // The heading reads an empty result: a stop only then.
    m_emptyHeading->setTabStop(state == StateCase::noDifferences);
    switch (state) {
    case StateCase::comparing:
    case StateCase::error:
        break;
    case StateCase::results: {
        // stateCase() returns results only when the model has a result, so there is one to read
        // here.
        const QStringList texts = badgeTexts(*m_model->diffResult());
        for (int i = 0; i < m_badges.size(); ++i)
            m_badges[i]->setText(texts.at(i));
        m_results->rows()->setDiffs(*m_model->diffResult());
        setAccessibleNameOutsideFocus(*m_results->rows(), resultListName(*m_model->diffResult()));
        break;
    }
    case StateCase::noDifferences:
        m_emptySymbol->setName(QStringLiteral("checkmark.circle"));
        m_emptyHeading->setText(QStringLiteral("NO DIFFERENCES"));
        m_emptyHint->setText(QStringLiteral("Both versions hold the same files."));
        // The name joins heading and hint, so one stop reads both. It takes the hint's text, which
        // therefore has to be set first.
        m_emptyHeading->setAccessibleName(QStringLiteral("No differences. ") + m_emptyHint->text());
        break;
    case StateCase::nothingCompared:
        m_emptySymbol->setName(QStringLiteral("arrow.left.arrow.right"));
        m_emptyHeading->setText(QStringLiteral("NOTHING COMPARED YET"));
        m_emptyHint->setText(QStringLiteral("Select two versions and press COMPARE."));
        // Clears the name that an earlier empty result may have left on the same heading.
        m_emptyHeading->setAccessibleName(QString());
        break;
    }
    m_stateArea->setCurrentWidget(page);
    // Shown with its page, so that its appearance is told.
    m_errorLine->showText(state == StateCase::error ? m_model->errorMessage() : std::nullopt);
    if (!follow)
        return;
    // The wish to follow outlives the comparing state and ends with the first state after it. A
    // press on COMPARE sets it; while comparing, the stop is COMPARE itself, so nothing moves;
    // when results come, the rows take the focus and the flag goes off, so later changes leave the
    // focus alone.
    m_focusFollows = state == StateCase::comparing;
    if (!stateStop()->hasFocus())
        KeyboardFocus::moveInto(*this, stateStop());
}

void ComparisonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is looked up at each paint, so the update() connected to the theme's change is
    // enough to recolour the sheet.
    painter.fillRect(rect(), m8Palette().bg0);
}

} // namespace quillo
