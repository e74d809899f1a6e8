#pragma once

#include "core/MainTab.h"
#include "design/M8Theme.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <set>

namespace quillo {

class M8GhostButton;
class M8TabBar;

// The bar along the top of the main window, 44 high on bg0 with a border1 line along its
// bottom: the mark, "QUILLO" and the version at the leading side, then, while a file is open in
// the sample editor, a ghost button "EDITOR · <file>" (at most 280 wide, its title cut in the
// middle when it does not fit, the first thing to give up width), and the tab bar at the
// trailing side. The window manager's own title bar stays above it. It owns no state: the owner
// gives the tab, badges, running tabs and editor file, and hears tabSelected() and
// showEditorRequested(). It places its parts itself, so that their glows may reach past its
// edges. GUI thread.
class M8TitleBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kInset = 14;
    static constexpr int kSpacing = 16;
    static constexpr int kMarkSize = 18;
    static constexpr int kMarkSpacing = 8;
    static constexpr int kEditorMaxWidth = 280;
    static constexpr double kNameTracking = 1.5;

    // "QUILLO": the 13 pt role, bold, in the type mode's design.
    static M8Theme::FontChoice nameFontChoice(const M8Theme::Typography &typography);
    // The version: medium weight, monospaced in both modes, 10 at the medium scale.
    static M8Theme::FontChoice versionFontChoice(const M8Theme::Typography &typography);
    // "v" and the application's version.
    static QString versionText();
    // "EDITOR · " and the file name.
    static QString editorTitle(const QString &file);

    explicit M8TitleBar(QWidget *parent = nullptr);

    MainTab currentTab() const;
    // Shows `tab` as selected; emits nothing.
    void setCurrentTab(MainTab tab);
    void setBadged(const std::set<MainTab> &badged);
    void setRunning(const std::set<MainTab> &running);
    std::optional<QString> editorFile() const { return m_editorFile; }
    // Shows the editor button for `file`, or hides it for none.
    void setEditorFile(const std::optional<QString> &file);

    M8TabBar *tabBar() const { return m_tabBar; }
    M8GhostButton *editorButton() const { return m_editorButton; }
    // The mark, name and version.
    QWidget *markGroup() const { return m_markGroup; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A tab pill was clicked.
    void tabSelected(MainTab tab);
    // The editor button was clicked.
    void showEditorRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the children by their bounds; their rings and glows may reach past the bar.
    void relayout();
    // Widths of the parts that keep their size, and the insets and gaps between them.
    double fixedWidth() const;

    QWidget *m_markGroup;
    M8GhostButton *m_editorButton;
    M8TabBar *m_tabBar;
    std::optional<QString> m_editorFile;
};

} // namespace quillo
