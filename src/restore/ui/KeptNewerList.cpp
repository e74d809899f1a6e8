/*
 * Shows a warning line with a button that opens and closes a list of file paths. The button flips
 * the expanded state and eases an animated value between 0 and 1; each change of that value sets
 * the visibility, height and opacity of a clipping widget around the list. The list itself keeps a
 * fixed height throughout.
 */
#include "restore/ui/KeptNewerList.h"

#include "design/AnimatedValue.h"
#include "design/components/M8GhostButton.h"
#include "design/components/OpacityFade.h"
#include "restore/ui/StepStyle.h"

#include <QListView>
#include <QResizeEvent>
#include <QStringListModel>

#include <cmath>

namespace quillo {

using namespace StepStyle;

namespace {

QFont summaryFont()
{
    QFont font = mono(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

// Shows as much of its one child, from the top, as its own height allows; the child keeps its
// full height, so its rows do not move while it opens.
class Reveal : public QWidget
{
public:
    explicit Reveal(QWidget *content) : m_content(content) { content->setParent(this); }

    // The height is whatever was last set from outside, so the layout follows the animation and
    // not the content's full height.
    QSize sizeHint() const override { return {m_content->sizeHint().width(), height()}; }
    QSize minimumSizeHint() const override { return {m_content->minimumSizeHint().width(), 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Relies on the content having a fixed height, which makes its maximum height the real
        // one. The part below this widget's edge is clipped.
        m_content->setGeometry(0, 0, width(), m_content->maximumHeight());
    }

private:
    QWidget *m_content;
};

} // namespace

KeptNewerList::KeptNewerList(const QString &summary, const QStringList &paths, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = column(this, 4, 0);

    QHBoxLayout *header = row(8);
    header->addWidget(new LineText(
        QStringLiteral("!"),
        textStyle([] { return typography().font(M8Theme::TextRole::small, QFont::Bold); },
                  &M8Theme::Palette::warn)));
    m_summary = new LineText(summary.toUpper(), textStyle(summaryFont, &M8Theme::Palette::warn));
    header->addWidget(m_summary);
    header->addStretch(1);
    m_toggle = new M8GhostButton(QStringLiteral("SHOW FILES"), {}, M8ButtonSize::sm);
    connect(m_toggle, &M8GhostButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(m_toggle);
    layout->addLayout(header);

    m_paths = new QStringListModel(paths, this);
    m_view = new QListView;
    m_view->setModel(m_paths);
    // Holds because the rows share one font and do not wrap; the view then need not measure each
    // path.
    m_view->setUniformItemSizes(true);
    m_view->setSpacing(1); // 1 above and below each row: 2 between rows
    m_view->setTextElideMode(Qt::ElideMiddle);
    m_view->setWordWrap(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFont(mono(9));
    m_view->setStyleSheet(QStringLiteral("QListView { background: %1; color: %2; border: 1px "
                                         "solid %3; border-radius: 4px; padding: 7px; }")
                              .arg(ink(&M8Theme::Palette::bg1).name(QColor::HexArgb),
                                   ink(&M8Theme::Palette::ink1).name(QColor::HexArgb),
                                   ink(&M8Theme::Palette::border1).name(QColor::HexArgb)));
    // As high as the rows need, up to the limit; beyond it the list scrolls.
    const int rowHeight = QFontMetrics(m_view->font()).height() + 2;
    // An empty list still gets the height of one row.
    const qsizetype rows = std::max<qsizetype>(paths.size(), 1);
    // The 16 is the style sheet's 7 padding and 1 border, at top and bottom. With a font height of
    // 12 a row takes 14, so three paths need 3 * 14 + 16 = 58. The limit is applied before the
    // cast to int.
    m_view->setFixedHeight(
        static_cast<int>(std::min<qsizetype>(kMaxListHeight, rows * rowHeight + 16)));
    m_reveal = new Reveal(m_view);
    layout->addWidget(m_reveal);
    m_open = new AnimatedValue(0.0, this);
    connect(m_open, &AnimatedValue::valueChanged, this, &KeptNewerList::showOpenAmount);
    // The animated value starts at 0 without a change to report, so the closed state is applied by
    // hand.
    showOpenAmount(0.0);
}

QString KeptNewerList::summaryText() const
{
    return m_summary->text();
}

int KeptNewerList::shownListHeight() const
{
    // isHidden() reflects the explicit hide, so the answer does not depend on the window being on
    // screen.
    return m_reveal->isHidden() ? 0 : m_reveal->maximumHeight();
}

void KeptNewerList::setExpanded(bool expanded)
{
    // Set first, because showOpenAmount() reads it: on opening, the amount is still 0 and only
    // this flag makes the list visible.
    m_expanded = expanded;
    m_toggle->setTitle(expanded ? QStringLiteral("HIDE FILES") : QStringLiteral("SHOW FILES"));
    m_open->easeTo(expanded ? 1.0 : 0.0, kToggleMs);
    showOpenAmount(m_open->value());
}

void KeptNewerList::showOpenAmount(double amount)
{
    // Shown from the moment it starts to open until it has closed.
    const bool shown = m_expanded || amount > 0.0;
    m_view->setVisible(shown);
    m_reveal->setVisible(shown);
    // For a list 58 high, an amount of 0.25 gives 14.5, rounded to 15.
    m_reveal->setFixedHeight(static_cast<int>(std::lround(amount * m_view->maximumHeight())));
    setFadeOpacity(*m_reveal, amount);
}

} // namespace quillo
