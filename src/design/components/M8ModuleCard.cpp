/*
 * Builds a card from a header row above a body row, with stretches that hold the content to the
 * left and top. The header's left end shows either the title text or a switch, and its right end
 * an optional accessory. Widgets handed in become children of the card, and replacing a switch or
 * accessory deletes the old one. Such widgets are tracked by guarded pointers, so one destroyed
 * elsewhere reads as null.
 */
#include "design/components/M8ModuleCard.h"

#include "design/Theme.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8OptionPressReset.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

namespace {

constexpr double kCardTitleBase = 9;

// The title in small capitals, on one line at its own size.
class ModuleTitle : public QWidget
{
public:
    ModuleTitle(const QString &title, QWidget *parent) : QWidget(parent), m_text(title)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(title);
        // A theme change can alter the font's measures as well as the colour, so the layout is
        // told before the repaint.
        connect(&Theme::current(), &Theme::changed, this, [this] {
            updateGeometry();
            update();
        });
    }

    static QFont font()
    {
        QFont font = Theme::current().m8Typography().monoFont(kCardTitleBase, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, M8ModuleCard::kTitleTracking);
        return font;
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Measures the same upper-cased text and tracked font that paintEvent() draws, rounded up
        // so that no part of the last letter is cut off.
        return {int(std::ceil(metrics.horizontalAdvance(M8ModuleCard::displayedTitle(m_text)))),
                int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(Theme::current().m8Palette().ink3);
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                         M8ModuleCard::displayedTitle(m_text));
    }

private:
    QString m_text;
};

} // namespace

M8ModuleCard::M8ModuleCard(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    // The fixed width keeps the card at the size its rows ask for, while the height may grow to
    // match its neighbours in a rack.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAccessibleName(title);

    m_titleText = new ModuleTitle(title, this);
    m_header = new QHBoxLayout;
    m_header->setSpacing(kHeaderSpacing);
    m_header->addWidget(m_titleText, 0, Qt::AlignVCenter);
    // Everything added to the header after this stretch lands at the right end, which is how
    // setAccessory() places its widget.
    m_header->addStretch(1);

    m_body = new QHBoxLayout;
    m_body->setSpacing(kContentSpacing);
    m_body->addStretch(1);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kRowSpacing);
    stack->addLayout(m_header);
    stack->addLayout(m_body);
    stack->addStretch(1);

    connect(&Theme::current(), &Theme::changed, this, [this] { update(); });
}

M8ModuleCard::~M8ModuleCard() = default;

M8LEDToggle *M8ModuleCard::showSwitch(bool isOn, const std::optional<QString> &help,
                                      const std::optional<QString> &midiID)
{
    // Created without a parent; setSwitch() takes ownership. The returned pointer is good only
    // until another switch replaces this one.
    auto *toggle = new M8LEDToggle(m_title);
    toggle->setOn(isOn);
    toggle->setHelp(help);
    toggle->setMidiID(midiID);
    toggle->setPlateHeight(32);
    toggle->setCompact(false);
    toggle->setBare(true);
    setSwitch(toggle);
    return toggle;
}

void M8ModuleCard::setSwitch(QWidget *toggle)
{
    if (toggle == m_switch)
        return;
    // The check above keeps the current switch from being deleted when it is passed in again.
    // Deleting a null pointer does nothing, so the first switch needs no special case.
    delete m_switch;
    m_switch = toggle;
    m_titleText->setVisible(!toggle);
    if (toggle) {
        toggle->setParent(this);
        // Index 0 puts the switch ahead of the title text, which stays in the row but hidden.
        m_header->insertWidget(0, toggle, 0, Qt::AlignVCenter);
        auto *reset = new M8OptionPressReset(toggle);
        // The action is looked up at the moment of the click, so setOnReset() may be called before
        // or after the switch is installed.
        connect(reset, &M8OptionPressReset::resetRequested, this, [this] {
            if (m_onReset)
                m_onReset();
        });
        // setParent() hides a widget, so it has to be shown again explicitly.
        toggle->show();
    }
    updateGeometry();
}

void M8ModuleCard::setAccessory(QWidget *accessory)
{
    if (accessory == m_accessory)
        return;
    delete m_accessory;
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(this);
        m_header->addWidget(accessory, 0, Qt::AlignVCenter);
        accessory->show();
    }
    updateGeometry();
}

void M8ModuleCard::addContent(QWidget *item)
{
    item->setParent(this);
    // Before the closing stretch, which keeps the items at the left of a wider card.
    m_body->insertWidget(m_body->count() - 1, item, 0, Qt::AlignTop);
    // Entries are never removed; contents() skips those whose widget has been destroyed.
    m_contents.append(item);
    item->show();
    updateGeometry();
}

QList<QWidget *> M8ModuleCard::contents() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &item : m_contents)
        if (item)
            out.append(item);
    return out;
}

void M8ModuleCard::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillPath(Paint::roundedRect(frame, kRadius), palette.bg0);
    Paint::strokeInside(painter, frame, kRadius, palette.border1);
}

} // namespace quillo
