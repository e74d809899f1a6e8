#pragma once

#include "core/MainTab.h"
#include "design/AnimatedValue.h"
#include "design/M8PulseModifier.h"
#include "design/M8Theme.h"
#include "design/components/M8OptionRow.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillo {

// The main window's mode switch: five pills (BACKUP, RESTORE, BROWSE, REMOTE, SETTINGS) in a
// rounded bg1 tray. The selected pill is filled with the accent, its caption black, and glows;
// the others show their caption in ink1 (ink0 under the pointer). A badged or running mode shows
// a 6-point dot after its caption (bgLCD on the selected pill, accent elsewhere) that pulses
// while the mode runs. A click selects a pill (also the selected one) and emits tabSelected();
// the look moves to the new pill over 0.12 s. Pills grow under the pointer (1.03 selected, 1.05
// others) and shrink to 0.97 while pressed. The bar takes no keyboard focus: the window's
// shortcuts and menus select modes. GUI thread.
class M8TabBar : public M8OptionRow
{
    Q_OBJECT

public:
    static constexpr double kSpacing = 2;
    static constexpr double kPadding = 2;
    static constexpr double kTrayRadius = 6;
    static constexpr double kPillRadius = 4;
    static constexpr double kPillPaddingV = 6;
    static constexpr double kPillPaddingH = 12;
    static constexpr double kDotSize = 6;
    static constexpr double kDotSpacing = 5;
    static constexpr double kGlowRadius = 6;
    static constexpr double kTracking = 1.2;
    static constexpr int kSelectMs = 120;

    // A pill's caption: the raw value upper-cased.
    static QString caption(MainTab tab);
    // What assistive technologies hear while a mode runs (the pill's value and description):
    // "backup running", "restore running";
    // none for the other modes.
    static std::optional<QString> runningValue(MainTab tab);

    // Where the pills go, from the bar's top left corner, for captions of these widths and a
    // caption height, each with or without its dot.
    struct Layout {
        QSizeF size;
        QList<QRectF> pills;
        QList<QRectF> captions;
        QList<std::optional<QRectF>> dots;
    };
    static Layout layout(const QList<double> &captionWidths, double captionHeight,
                         const QList<bool> &dots);

    // A pill's colours, `active` 0 (not selected) ... 1 (selected), `hover` 0 ... 1.
    struct PillLook {
        QColor fill;
        QColor foreground;
        QColor dot;
        double glowStrength;
    };
    static PillLook pillLook(double active, double hover, const M8Theme::Palette &palette,
                             const QColor &accent);

    // Bold, monospaced in both type modes, 10 at the medium scale; tracked 1.2 when drawn.
    static M8Theme::FontChoice captionFontChoice(const M8Theme::Typography &typography);

    explicit M8TabBar(MainTab selection = MainTab::backup, QWidget *parent = nullptr);
    ~M8TabBar() override;

    MainTab currentTab() const;
    // Shows `tab` as selected at once; emits nothing.
    void setCurrentTab(MainTab tab);
    const std::set<MainTab> &badged() const { return m_badged; }
    void setBadged(const std::set<MainTab> &badged);
    const std::set<MainTab> &running() const { return m_running; }
    void setRunning(const std::set<MainTab> &running);

    bool showsDot(MainTab tab) const { return m_badged.contains(tab) || m_running.contains(tab); }
    // The pill's animated state.
    double activeAmount(MainTab tab) const;
    double pillScale(MainTab tab) const;
    AnimatedValue &scaleAnimation(MainTab tab);
    AnimatedValue &activeAnimation(MainTab tab);
    M8PulseModifier &dotPulse(MainTab tab);

    int optionAt(const QPointF &widgetPoint) const override;
    QRectF optionRect(int index) const override;
    // The running mode's words, as the pill's value and its description.
    QString optionValue(int index) const override;
    QString optionHelp(int index) const override;
    QAccessible::Role optionRole() const override { return QAccessible::PageTab; }

Q_SIGNALS:
    // The user clicked the pill of `tab` (also when it was selected already).
    void tabSelected(MainTab tab);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void themeChanged() override;
    void optionsChanged() override;
    void choose(int index) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Pill {
        AnimatedValue active;
        AnimatedValue scale{1.0};
        M8PulseModifier pulse;
    };

    QFont captionFont() const;
    void relayout();
    void updateActive(bool animated);
    void updateScales();

    std::vector<std::unique_ptr<Pill>> m_pills;
    std::set<MainTab> m_badged;
    std::set<MainTab> m_running;
    Layout m_layout;
    int m_pressedPill = -1;
    bool m_pressedInside = false;
    bool m_choosing = false;
};

} // namespace quillo
