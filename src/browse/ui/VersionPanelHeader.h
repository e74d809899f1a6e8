#pragma once

#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/ui/BrowseListLayout.h"
#include "design/components/M8Rule.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillo {

class BackupBrowserViewModel;
class BrowseBreadcrumbs;
class BrowseSessionViewModel;
class M8GhostButton;
class M8LEDToggle;

// The part of the version pane's list column between the search row and the list: the path bar
// row (crumbs or the search summary, "Add to Card…" for a folder of this computer, the Audition
// and Loop switches), a rule and the column headers. It follows the session; "Add to Card…"
// only reports its click. GUI thread.
class VersionPanelHeader : public QWidget
{
    Q_OBJECT

public:
    // The root crumb: the folder's own name for a folder of this computer, else "backup".
    static QString rootTitle(const std::optional<BrowseMacSelection> &macSelection);
    // "Add the audio files in this folder to <card> as new files", with the name the card goes by.
    static QString addToCardHelp(const QString &cardName);
    static QString auditionHelp();
    static QString loopHelp();

    // `session` and `browser` must outlive the header. With `addToCardHelp` the row offers
    // "Add to Card…".
    VersionPanelHeader(BrowseSessionViewModel &session, BackupBrowserViewModel &browser,
                       const QString &rootTitle, const std::optional<QString> &addToCardHelp,
                       QWidget *parent = nullptr);

    // The path bar shows `summary` in place of the crumbs while it is set.
    void setSummary(const std::optional<QString> &summary);
    void setModifiedTitle(const QString &title);
    void setListLayout(const BrowseListLayout &layout);

    BrowseBreadcrumbs *breadcrumbs() const { return m_crumbs; }
    // None unless offered.
    M8GhostButton *addToCardButton() const { return m_addToCard; }
    M8LEDToggle *auditionToggle() const { return m_audition; }
    M8LEDToggle *loopToggle() const { return m_loop; }
    BrowseColumnHeaders *columnHeaders() const { return m_columns; }

Q_SIGNALS:
    void addToCardClicked();

private:
    // A crumb pressed: up to `level` of the path (-1 the top).
    void jumpTo(int level);
    void refreshPath();
    void refreshCount();
    void refreshToggles();

    BrowseSessionViewModel &m_session;
    BrowseBreadcrumbs *m_crumbs;
    M8GhostButton *m_addToCard = nullptr;
    M8LEDToggle *m_audition;
    M8LEDToggle *m_loop;
    BrowseColumnHeaders *m_columns;
    // While a crumb's jump runs: the path bar waits for its end.
    bool m_holdingPath = false;
};

} // namespace quillo
