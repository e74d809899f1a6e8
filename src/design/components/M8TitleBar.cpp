/*
 * Lays out and paints the window's top bar: a self-drawn mark group at the left, an optional
 * editor button after it and the tab bar at the right. Selection, badges and running modes pass
 * straight through to the tab bar, and child signals are forwarded outwards. No QLayout is
 * involved: relayout() computes the positions and runs on a resize, on a child's layout request
 * and when the editor file changes. fixedWidth() supplies the same sum to the size hints and to
 * the placement, so a change to the gaps must be made in both it and relayout().
 */
#include "design/components/M8TitleBar.h"

#include "core/AppVersion.h"
#include "design/M8Control.h"
#include "design/Theme.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Mark.h"
#include "design/components/M8TabBar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// The mark, the name and the version in one row, 8 apart, centred vertically.
class MarkGroup : public M8Control
{
public:
    explicit MarkGroup(QWidget *parent = nullptr) : M8Control(parent)
    {
        setAttribute(Qt::WA_Hover, false);
        // Leaves room around the bounds for the mark's glow.
        setOverhang(int(std::ceil(GlowCache::reach(M8Mark::kGlowRadius))));
        setAccessibleName(QStringLiteral("Quillo ") + M8TitleBar::versionText());
    }

protected:
    QSize boundsSizeHint() const override
    {
        const Parts p = parts();
        return {int(std::ceil(p.version.right())), int(std::ceil(p.height))};
    }

    void paintControl(QPainter &painter) override
    {
        const Theme &t = theme();
        const Parts p = parts();
        // parts() measures from 0,0, so the origin moves to the bounds' corner, inside the
        // overhang.
        painter.translate(bounds().topLeft());
        M8Mark::draw(painter, p.mark, glowCache());
        painter.setFont(nameFont());
        painter.setPen(t.m8Palette().ink0);
        painter.drawText(p.name, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUILLO"));
        painter.setFont(versionFont());
        painter.setPen(t.m8Palette().ink3);
        painter.drawText(p.version, Qt::AlignLeft | Qt::AlignVCenter, M8TitleBar::versionText());
    }

private:
    struct Parts {
        double height;
        QRectF mark;
        QRectF name;
        QRectF version;
    };

    static QFont nameFont()
    {
        QFont font = M8Theme::font(M8TitleBar::nameFontChoice(theme().m8Typography()));
        // Set here so that measuring in parts() and drawing in paintControl() use the same
        // tracking; otherwise the version would sit at the wrong distance from the name.
        font.setLetterSpacing(QFont::AbsoluteSpacing, M8TitleBar::kNameTracking);
        return font;
    }

    static QFont versionFont()
    {
        return M8Theme::font(M8TitleBar::versionFontChoice(theme().m8Typography()));
    }

    // Recomputed from the current theme's fonts on each call, so nothing cached can go stale. The
    // tallest part sets the height and the others centre on it: with a name 60 wide and 16 high
    // and a version 12 high, the 18-point mark gives height 18, the name starts at x 26, y 1 and
    // the version at x 94, y 3.
    static Parts parts()
    {
        const QFontMetricsF name(nameFont());
        const QFontMetricsF version(versionFont());
        const double nameWidth = name.horizontalAdvance(QStringLiteral("QUILLO"));
        const double versionWidth = version.horizontalAdvance(M8TitleBar::versionText());
        const double height =
            std::max({double(M8TitleBar::kMarkSize), name.height(), version.height()});
        const double middle = height / 2;
        constexpr double size = M8TitleBar::kMarkSize;
        constexpr double gap = M8TitleBar::kMarkSpacing;
        const QRectF mark(0, middle - size / 2, size, size);
        const QRectF nameRect(mark.right() + gap, middle - name.height() / 2, nameWidth,
                              name.height());
        const QRectF versionRect(nameRect.right() + gap, middle - version.height() / 2,
                                 versionWidth, version.height());
        return {height, mark, nameRect, versionRect};
    }
};

} // namespace

M8Theme::FontChoice M8TitleBar::nameFontChoice(const M8Theme::Typography &typography)
{
    return typography.fontChoice(M8Theme::TextRole::title, QFont::Bold);
}

M8Theme::FontChoice M8TitleBar::versionFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(10, QFont::Medium);
}

QString M8TitleBar::versionText()
{
    return QStringLiteral("v") + appVersionString();
}

QString M8TitleBar::editorTitle(const QString &file)
{
    return QStringLiteral("EDITOR · ") + file;
}

M8TitleBar::M8TitleBar(QWidget *parent)
    : QWidget(parent), m_markGroup(new MarkGroup),
      m_editorButton(new M8GhostButton({}, {}, M8ButtonSize::sm)), m_tabBar(new M8TabBar)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_editorButton->setToolTip(QStringLiteral("Bring the sample editor forward"));
    m_markGroup->setParent(this);
    m_editorButton->setParent(this);
    m_tabBar->setParent(this);
    // An explicit hide keeps the button from appearing with the bar when the bar is first shown;
    // setEditorFile() reveals it.
    m_editorButton->hide();
    connect(m_editorButton, &M8GhostButton::clicked, this, &M8TitleBar::showEditorRequested);
    connect(m_tabBar, &M8TabBar::tabSelected, this, &M8TitleBar::tabSelected);

    // Covers just the bar's own background and line.
    connect(&Theme::current(), &Theme::changed, this, [this] { update(); });
}

MainTab M8TitleBar::currentTab() const
{
    return m_tabBar->currentTab();
}

void M8TitleBar::setCurrentTab(MainTab tab)
{
    m_tabBar->setCurrentTab(tab);
}

void M8TitleBar::setBadged(const std::set<MainTab> &badged)
{
    m_tabBar->setBadged(badged);
}

void M8TitleBar::setRunning(const std::set<MainTab> &running)
{
    m_tabBar->setRunning(running);
}

// The file must be stored before relayout(), which reads it to decide whether the button takes
// part. With no file the button keeps its last title, unseen.
void M8TitleBar::setEditorFile(const std::optional<QString> &file)
{
    if (file == m_editorFile)
        return;
    m_editorFile = file;
    if (file)
        m_editorButton->setTitle(editorTitle(*file));
    m_editorButton->setVisible(file.has_value());
    relayout();
}

namespace {

QSizeF boundsHint(const QWidget *widget)
{
    return QSizeF(widget->sizeHint());
}

QSizeF boundsMinimum(const QWidget *widget)
{
    return QSizeF(widget->minimumSizeHint());
}

// Puts `widget`'s bounds at `bounds`.
void place(QWidget *widget, const QRectF &bounds)
{
    widget->setGeometry(bounds.toRect());
}

} // namespace

// For a mark group hint of 100 and a tab bar hint of 400 this is 14 + 100 + 16 + 16 + 400 + 14 =
// 560, or 576 with a file open. The button's own width is left out, for the callers to add or to
// work out from what remains.
double M8TitleBar::fixedWidth() const
{
    double width = kInset + boundsHint(m_markGroup).width() + kSpacing + kSpacing +
                   boundsHint(m_tabBar).width() + kInset;
    if (m_editorFile)
        width += kSpacing;
    return width;
}

QSize M8TitleBar::sizeHint() const
{
    double width = fixedWidth();
    // A long title asks for no more than the cap: a hint of 300 adds 280.
    if (m_editorFile)
        width += std::min<double>(boundsHint(m_editorButton).width(), kEditorMaxWidth);
    return {int(std::ceil(width)), kHeight};
}

QSize M8TitleBar::minimumSizeHint() const
{
    double width = fixedWidth();
    // Differs from sizeHint() just in the button's share, so the editor button is the part that
    // shrinks as the window narrows.
    if (m_editorFile)
        width += std::min<double>(boundsMinimum(m_editorButton).width(), kEditorMaxWidth);
    return {int(std::ceil(width)), kHeight};
}

bool M8TitleBar::event(QEvent *event)
{
    // A part changed its size.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void M8TitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void M8TitleBar::relayout()
{
    const double middle = kHeight / 2.0;
    // Rounds the top edge to a whole pixel: a part 27 high would start at 8.5 and goes to 9.
    const auto centred = [middle](double x, const QSizeF &size) {
        return QRectF(x, std::round(middle - size.height() / 2), size.width(), size.height());
    };

    const QSizeF mark = boundsHint(m_markGroup);
    place(m_markGroup, centred(kInset, mark));

    const QSizeF tabs = boundsHint(m_tabBar);
    // Anchored to the right edge, so in a bar 800 wide a 400-wide tab bar starts at 386.
    place(m_tabBar, centred(width() - kInset - tabs.width(), tabs));

    if (m_editorFile) {
        // Whatever is left after the fixed parts, between its minimum and the 280 cap.
        const QSizeF hint = boundsHint(m_editorButton);
        const double room = width() - fixedWidth();
        // With a bar 800 wide and fixed parts of 576, room is 224, so a hint of 300 yields 224.
        // The outer max comes last on purpose of order: room can fall below the minimum or even
        // under zero, and the minimum then wins.
        const double buttonWidth =
            std::max(boundsMinimum(m_editorButton).width(),
                     std::min({hint.width(), double(kEditorMaxWidth), room}));
        place(m_editorButton,
              centred(kInset + mark.width() + kSpacing, QSizeF(buttonWidth, hint.height())));
    }
    // The hints depend on the children and the open file, so the parent's layout has to ask again.
    // The request goes to the bar's parent, not back into event() here.
    updateGeometry();
}

void M8TitleBar::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.fillRect(rect(), palette.bg0);
    // Painted after the background, over its last pixel row.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), palette.border1);
}

} // namespace quillo
