#pragma once

#include "browse/BrowseTypes.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillo {

class BackupBrowserViewModel;
class BrowseSessionViewModel;
class M8Dropdown;
class M8SearchField;
class M8Segmented;

// The search row of the version pane: the field with its prompt and, inside a folder, the scope
// control; then the kind dropdown. Each control writes straight into the session and follows
// it. The texts of the search (prompt, scope labels, date column title, path bar summary) are
// pure functions here. GUI thread.
class VersionPanelSearch : public QWidget
{
public:
    static constexpr int kWideKindsWidth = 150;
    static constexpr int kNarrowKindsWidth = 120;

    // "SEARCH HISTORY", "SEARCH THIS FOLDER" or "SEARCH THIS BACKUP".
    static QString prompt(BrowseSearchFilter filter, BrowseSearchScope scope, bool atRoot,
                          bool isMacFolder);
    // The scope control shows inside a folder, except for the history.
    static bool showsScope(bool atRoot, BrowseSearchFilter filter);
    // Wide: "THIS FOLDER", "WHOLE BACKUP" / "WHOLE FOLDER"; narrow: "FOLDER", "BACKUP" / "ALL".
    static QString scopeLabel(BrowseSearchScope scope, bool wide, bool isMacFolder);
    // Empty when wide.
    static QString scopeHelp(bool wide, bool isMacFolder);
    // Every kind in an M8 card's tree; else all, samples, other and history.
    static QList<BrowseSearchFilter> kinds(bool isM8Version);
    // "EDITED" for the history, "FOLDER" while searching, else "MODIFIED".
    static QString modifiedColumnTitle(BrowseSearchFilter filter, bool isSearching);

    // What the path bar's summary is made of.
    struct SummaryState {
        bool isSearching = false;
        BrowseSearchFilter filter = BrowseSearchFilter::all;
        bool isTreeComplete = true;
        bool isMacFolder = false;
        bool isIndexing = false;
        bool truncated = false;
        qsizetype hitCount = 0;
    };
    // The one line the path bar shows while a search runs; none otherwise.
    static std::optional<QString> summary(const SummaryState &state);

    // `session` and `browser` must outlive the row.
    VersionPanelSearch(BrowseSessionViewModel &session, BackupBrowserViewModel &browser,
                       bool isMacFolder, QWidget *parent = nullptr);

    // Wide when the list shows all three optional columns before any badge refit.
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    // Puts the keyboard into the field.
    void focusField();
    // The search's summary (summary()), told as the field's description so that a reader hears
    // the results while the keys stay in the field; none clears it.
    void setResultsSummary(const std::optional<QString> &summary);

    M8SearchField *field() const { return m_field; }
    // The scope control; none while it does not show.
    M8Segmented *scope() const { return m_scope; }
    M8Dropdown *kindsDropdown() const { return m_kinds; }

private:
    void refresh();
    void refreshScope(bool shown);

    BrowseSessionViewModel &m_session;
    BackupBrowserViewModel &m_browser;
    bool m_isMacFolder;
    bool m_wide = true;
    M8SearchField *m_field;
    M8Segmented *m_scope = nullptr; // the field owns it
    M8Dropdown *m_kinds;
};

} // namespace quillo
