/*
 * Builds the search row and keeps it in step with the session's search model, which holds the
 * query, scope and filter. What the user types or picks is only passed to the model; the model's
 * change signals, like a change of path, then lead to refresh(), which writes the state back into
 * the controls. The static functions work out labels, choices and the result summary from their
 * arguments alone, so they need no widget.
 */
#include "browse/ui/VersionPanelSearch.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8Segmented.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace quillo {

QString VersionPanelSearch::prompt(BrowseSearchFilter filter, BrowseSearchScope scope, bool atRoot,
                                   bool isMacFolder)
{
    if (filter == BrowseSearchFilter::history)
        return QStringLiteral("SEARCH HISTORY");
    // At the root the scope is passed over, even if the model still holds thisFolder: a backup
    // then reads "SEARCH THIS BACKUP", and one level down "SEARCH THIS FOLDER".
    if (scope == BrowseSearchScope::thisFolder && !atRoot)
        return QStringLiteral("SEARCH THIS FOLDER");
    return isMacFolder ? QStringLiteral("SEARCH THIS FOLDER")
                       : QStringLiteral("SEARCH THIS BACKUP");
}

bool VersionPanelSearch::showsScope(bool atRoot, BrowseSearchFilter filter)
{
    // At the root, this folder and the whole place are the same, so there is nothing to choose
    // between.
    return !atRoot && filter != BrowseSearchFilter::history;
}

QString VersionPanelSearch::scopeLabel(BrowseSearchScope scope, bool wide, bool isMacFolder)
{
    if (wide)
        return searchScopeLabel(scope, isMacFolder);
    if (scope == BrowseSearchScope::thisFolder)
        return QStringLiteral("FOLDER");
    // For a folder of this computer the wider scope reads "ALL", as "FOLDER" already stands for
    // the narrower one.
    return isMacFolder ? QStringLiteral("ALL") : QStringLiteral("BACKUP");
}

QString VersionPanelSearch::scopeHelp(bool wide, bool isMacFolder)
{
    // Only the short labels get a tooltip; an empty string leaves the control without one.
    if (wide)
        return {};
    return QStringLiteral("Search this folder, or the whole ") +
           (isMacFolder ? QStringLiteral("folder") : QStringLiteral("backup"));
}

QList<BrowseSearchFilter> VersionPanelSearch::kinds(bool isM8Version)
{
    if (isM8Version)
        return {allSearchFilters().begin(), allSearchFilters().end()};
    return {BrowseSearchFilter::all, BrowseSearchFilter::samples, BrowseSearchFilter::other,
            BrowseSearchFilter::history};
}

QString VersionPanelSearch::modifiedColumnTitle(BrowseSearchFilter filter, bool isSearching)
{
    // Tested first, so the history list keeps "EDITED" whether or not a search is on.
    if (filter == BrowseSearchFilter::history)
        return QStringLiteral("EDITED");
    return isSearching ? QStringLiteral("FOLDER") : QStringLiteral("MODIFIED");
}

// The order sets what is told: a count appears only once the tree is complete and indexing is
// over. The history filter skips both of those tests and gives its count at once.
std::optional<QString> VersionPanelSearch::summary(const SummaryState &state)
{
    const QString count = QString::number(state.hitCount);
    if (!state.isSearching)
        return std::nullopt;
    if (state.filter == BrowseSearchFilter::history)
        return count + QStringLiteral(" EDITED");
    if (!state.isTreeComplete)
        return state.isMacFolder ? QStringLiteral("READING FOLDER…")
                                 : QStringLiteral("READING BACKUP…");
    if (state.isIndexing)
        return QStringLiteral("INDEXING…");
    // A cut-off search has more hits than were counted, so 200 reads "200+ RESULTS". Otherwise 1
    // gives "1 RESULT", and 0 or 2 the plural.
    if (state.truncated)
        return count + QStringLiteral("+ RESULTS");
    return count + (state.hitCount == 1 ? QStringLiteral(" RESULT") : QStringLiteral(" RESULTS"));
}

// The field and the dropdown are made without a parent; the row layout hands them to this widget.
// The scope control is not made here but by refreshScope(), when it is first shown.
VersionPanelSearch::VersionPanelSearch(BrowseSessionViewModel &session,
                                       BackupBrowserViewModel &browser, bool isMacFolder,
                                       QWidget *parent)
    : QWidget(parent), m_session(session), m_browser(browser), m_isMacFolder(isMacFolder),
      m_field(new M8SearchField), m_kinds(new M8Dropdown)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_kinds, 0, Qt::AlignVCenter);

    m_kinds->setAccessibilityLabel(QStringLiteral("Show"));
    M8MenuOptions options;
    // Each option carries its filter as an int, which the selectionPicked handler casts back. The
    // list is filled only here, from what the browser says at this time.
    for (const BrowseSearchFilter filter : kinds(m_browser.isM8Version()))
        options.append({QVariant::fromValue(int(filter)), rawValue(filter).toUpper()});
    m_kinds->setOptions(options);

    connect(m_field, &M8SearchField::textEdited, this,
            [this](const QString &text) { m_session.search().setSearchQuery(text); });
    connect(m_kinds, &M8Dropdown::selectionPicked, this, [this](const QVariant &value) {
        m_session.search().setSearchFilter(BrowseSearchFilter(value.toInt()));
    });
    for (const auto signal :
         {&BrowseSearchModel::searchQueryChanged, &BrowseSearchModel::searchScopeChanged,
          &BrowseSearchModel::searchFilterChanged})
        connect(&session.search(), signal, this, &VersionPanelSearch::refresh);
    // The path matters because the prompt and the scope control depend on whether the root is
    // shown.
    connect(&session, &BrowseSessionViewModel::pathChanged, this, &VersionPanelSearch::refresh);
    refresh();
}

void VersionPanelSearch::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    refresh();
}

void VersionPanelSearch::focusField()
{
    m_field->setFocused(true);
}

void VersionPanelSearch::setResultsSummary(const std::optional<QString> &summary)
{
    // No summary becomes an empty description, which clears the last one. Text that is unchanged
    // is not set again.
    const QString description = summary.value_or(QString());
    if (m_field->input()->accessibleDescription() != description)
        m_field->input()->setAccessibleDescription(description);
}

void VersionPanelSearch::refreshScope(bool shown)
{
    if (!shown) {
        // The field keeps no room for a control it does not show.
        if (m_scope) {
            m_field->setTrailing(nullptr);
            // Forgetting the control makes the next showing build a new one, whatever its labels.
            m_scope = nullptr;
        }
        return;
    }
    QList<M8SegmentedOption> scopes;
    for (const BrowseSearchScope scope : allSearchScopes())
        scopes.append(
            {QVariant::fromValue(int(scope)), scopeLabel(scope, m_wide, m_isMacFolder), {}, false});
    // Must run only while m_scope is set; the test below checks the pointer first. The labels vary
    // with the width, so a switch between wide and narrow is what replaces a control already
    // shown.
    const auto sameLabels = [&] {
        for (qsizetype i = 0; i < scopes.size(); ++i)
            if (m_scope->options().value(i).label != scopes[i].label)
                return false;
        return true;
    };
    if (!m_scope || !sameLabels()) {
        // A new control for new labels: the field fits its room to the control it is given.
        auto *control = new M8Segmented;
        control->setCompact(true);
        control->setOptions(scopes);
        control->setToolTip(scopeHelp(m_wide, m_isMacFolder));
        control->setAccessibleName(QStringLiteral("Search in"));
        connect(control, &M8Segmented::activated, this, [this](const QVariant &value) {
            m_session.search().setSearchScope(BrowseSearchScope(value.toInt()));
        });
        m_field->setTrailing(control);
        m_scope = control;
    }
    // Done for a kept control as well as a new one, so a scope changed elsewhere shows here too.
    m_scope->setSelection(QVariant::fromValue(int(m_session.search().searchScope())));
}

void VersionPanelSearch::refresh()
{
    const bool atRoot = m_session.path().isEmpty();
    const BrowseSearchFilter filter = m_session.search().searchFilter();
    // Typed text returns here through searchQueryChanged already equal to the field's, and is left
    // alone; writing it again could disturb the text cursor in the middle of typing.
    if (m_field->text() != m_session.search().searchQuery())
        m_field->setText(m_session.search().searchQuery());
    const QString fieldPrompt =
        prompt(filter, m_session.search().searchScope(), atRoot, m_isMacFolder);
    m_field->setPrompt(fieldPrompt);
    // A screen reader names the field by what it searches.
    m_field->input()->setAccessibleName(fieldPrompt);

    // Called on each refresh, since a step to or from the root, or a change of filter, can show or
    // hide the scope control.
    refreshScope(showsScope(atRoot, filter));

    m_kinds->setSelection(QVariant::fromValue(int(filter)));
    // The width is fixed by the layout mode, so the dropdown does not change size with the length
    // of the picked filter's name.
    m_kinds->setFixedWidth(m_wide ? kWideKindsWidth : kNarrowKindsWidth);
}

} // namespace quillo
