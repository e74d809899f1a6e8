/*
 * Builds the widgets that show incoming MIDI and set up what it controls: a message monitor, the
 * settings for newly learned knobs, a guided knob detection and the list of mappings with fold-out
 * editors. The mapping store holds the settings. A control sends its change there, and the views
 * set themselves again from the store's change signals, keeping only passing state such as open
 * rows, declined offers and range drafts. A change that may remove the widget being clicked is
 * either posted to the event loop or ends in deleteLater(). The store and the monitor are not
 * owned here and must outlive the views.
 */
#include "midi/ui/MIDIViews.h"

#include "design/Glyphs.h"
#include "design/M8MIDILearnControls.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8HoverModifier.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SegmentedOption.h"
#include "design/components/M8Toggle.h"
#include "design/components/Paint.h"
#include "design/components/WrappedText.h"
#include "midi/MIDIControlCatalog.h"
#include "midi/MIDIKnobDetectSession.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

namespace {

using Encoding = MIDIBinding::Encoding;
// The order here is the order of the encoder menus. encodingFrom() looks through the same array,
// so an encoding left out could neither be picked nor read back: its raw value would come out as
// absolute.
constexpr std::array kEncodings{Encoding::absolute, Encoding::twosComplement,
                                Encoding::binaryOffset, Encoding::signMagnitude};

void clearLayout(QVBoxLayout *layout)
{
    // Hidden at once: gone for the reader too, though deleted only once the click that
    // emptied the layout has ended.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A layout item does not own its widget, so deleting the item alone would leave the widget
        // on screen as a child of the parent.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // Only one level of nested layout is emptied. A layout inside the inner one would be
        // deleted, but its widgets would stay behind.
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *child = inner->takeAt(0)) {
                if (child->widget()) {
                    child->widget()->hide();
                    child->widget()->deleteLater();
                }
                delete child;
            }
        }
        // For a nested layout the item is the layout itself, so this also deletes it. Its children
        // have to be taken out first, as above.
        delete item;
    }
}

// The font and the colour are handed over as functions that ask Theme::current() on each call, so
// nothing of the theme is fixed when the line is made. The widget starts without a parent and gets
// one from the layout it is added to.
LineText *monoLine(const QString &text, double base, QFont::Weight weight,
                   std::function<QColor()> colour, Qt::TextElideMode elide = Qt::ElideNone)
{
    LineText::Style style;
    style.font = [base, weight] { return Theme::current().m8Typography().monoFont(base, weight); };
    style.colour = std::move(colour);
    style.elide = elide;
    return new LineText(text, style);
}

WrappedText *monoText(const QString &text, double base, QFont::Weight weight,
                      std::function<QColor()> colour)
{
    WrappedText::Style style;
    style.font = [base, weight] { return Theme::current().m8Typography().monoFont(base, weight); };
    style.colour = std::move(colour);
    style.lineSpacing = 2;
    style.maxWidth = 520;
    return new WrappedText(text, style);
}

// An option line: the label 84 wide, then the control, with a tooltip over both.
QWidget *optionLine(const QString &label, QWidget *control, const QString &help)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *caption = new M8Label(label);
    // These 84 and the row spacing of 12 put the control 96 from the left. The scale note in
    // makeEditor() uses that sum as its margin, so the three numbers change together.
    caption->setFixedWidth(84);
    // A control without words of its own is read by the line's label.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addWidget(control, 0, Qt::AlignVCenter);
    row->addStretch();
    line->setToolTip(help);
    return line;
}

// The values are the raw values of an enum and come back through the activated signal. The
// handlers compare them with one raw value and take the other choice for anything else, so a list
// of more than two items needs a different handler.
M8Segmented *compactSegments(const QList<std::pair<QVariant, QString>> &items,
                             const QVariant &selection)
{
    auto *control = new M8Segmented;
    QList<M8SegmentedOption> options;
    for (const auto &[value, label] : items)
        options.append({value, label, {}, false});
    control->setOptions(options);
    control->setCompact(true);
    control->setSelection(selection);
    return control;
}

M8Dropdown *encoderDropdown(Encoding selection)
{
    M8MenuOptions options;
    for (Encoding encoding : kEncodings)
        options.append({QVariant(rawValue(encoding)), midiEncodingLabel(encoding)});
    auto *dropdown = new M8Dropdown(options, rawValue(selection), QStringLiteral("Encoder"));
    dropdown->setFixedWidth(260);
    return dropdown;
}

// Reverses the rawValue() that encoderDropdown() stored with each option, by comparing text.
Encoding encodingFrom(const QVariant &value)
{
    for (Encoding encoding : kEncodings) {
        if (rawValue(encoding) == value.toString())
            return encoding;
    }
    // A value that matches no known encoding is read as absolute instead of being refused, so a
    // caller cannot tell a bad value from a real choice of absolute.
    return Encoding::absolute;
}

// Rounds to whole percent, halves away from zero: 0.25 gives "25%" and 0.125 gives "13%". Used
// both in the summary line and as the format of the range knobs, so the two show the same figure
// for one value.
QString percent(double fraction)
{
    return QString::number(std::lround(fraction * 100)) + u'%';
}

// A card: bg1 in a rounded rectangle outlined in border1.
class RoundedPanel : public QWidget
{
public:
    explicit RoundedPanel(double radius) : m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const M8Theme::Palette &p = Theme::current().m8Palette();
        painter.fillPath(Paint::roundedRect(QRectF(rect()), m_radius), p.bg1);
        Paint::strokeInside(painter, QRectF(rect()), m_radius, p.border1);
    }

private:
    double m_radius;
};

} // namespace

// The one source of these names: the encoder menus, the detection summary and the question about
// new knobs all use it, so they cannot drift apart. The three step encodings share the word
// RELATIVE, which is also what summary() shows for them.
QString midiEncodingLabel(MIDIBinding::Encoding encoding)
{
    switch (encoding) {
    case Encoding::absolute:
        return QStringLiteral("ABSOLUTE");
    case Encoding::twosComplement:
        return QStringLiteral("RELATIVE · 2'S COMPLEMENT");
    case Encoding::binaryOffset:
        return QStringLiteral("RELATIVE · BINARY OFFSET");
    case Encoding::signMagnitude:
        return QStringLiteral("RELATIVE · SIGN MAGNITUDE");
    }
    return {};
}

// ---- monitor ---------------------------------------------------------------------------------

MIDIMonitorView::MIDIMonitorView(MIDIMonitor &monitor, const QString &title, int rows,
                                 QWidget *parent)
    : QWidget(parent), m_monitor(monitor), m_led(new M8MIDIActivityLED),
      m_clear(new M8GhostButton(QStringLiteral("Clear"), {}, M8ButtonSize::sm))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_led, 0, Qt::AlignVCenter);
    header->addWidget(new M8Label(title), 0, Qt::AlignVCenter);
    header->addStretch();
    header->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // The signal only tells of later changes, so the state at this moment has to be copied by
    // hand.
    m_led->setLit(monitor.lit());
    connect(&monitor, &MIDIMonitor::litChanged, m_led, &M8MIDIActivityLED::setLit);

    auto *panel = new M8LCDPanel;
    panel->setPadding(8);
    auto *lines = new QWidget;
    auto *lineColumn = new QVBoxLayout(lines);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    lineColumn->setSpacing(1);
    // The number of rows is fixed here. Lines of the monitor beyond it are not shown, and with
    // fewer lines the spare rows stay blank, so the panel keeps its height as messages come in.
    for (int i = 0; i < rows; ++i) {
        // Row 0 stands out by weight and ink. Eliding in the middle keeps both ends of a long line
        // readable: the device at the start and the bound control at the end.
        LineText *line = monoLine(
            QStringLiteral(" "), 10, i == 0 ? QFont::Bold : QFont::Normal,
            [this, i] {
                // Looked up on each call and not when the row is made, so a row changes ink once
                // the monitor has a line for it. The prompt in row 0 is drawn in ink2, since no
                // line stands behind it yet.
                const M8Theme::Palette &p = Theme::current().m8Palette();
                if (i >= m_monitor.lines().size())
                    return p.ink2;
                return i == 0 ? p.ink0 : p.ink1;
            },
            Qt::ElideMiddle);
        // An empty row keeps its place but is no label to read.
        QSizePolicy policy = line->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        line->setSizePolicy(policy);
        m_rows.append(line);
        lineColumn->addWidget(line);
    }
    panel->setContent(lines);
    column->addWidget(panel);

    // Only the monitor is told. The rows and the button's enabled state follow from linesChanged,
    // the same way as for a new message.
    connect(m_clear, &M8GhostButton::clicked, this, [this] { m_monitor.clear(); });
    connect(&monitor, &MIDIMonitor::linesChanged, this, &MIDIMonitorView::refresh);
    refresh();
}

// Joins device, message and, for a bound source, the control in capitals: device "Pad", message
// "CC 7" and bound "Zoom" give "Pad · CC 7 · BOUND TO ZOOM". The prompt appears only in row 0 and
// only while the monitor is empty. Other rows without a line give a single space, which refresh()
// takes as the sign to hide the row.
QString MIDIMonitorView::rowText(int index) const
{
    const QList<MIDIMonitor::Line> &lines = m_monitor.lines();
    if (index < lines.size()) {
        const MIDIMonitor::Line &line = lines.at(index);
        QString text = line.device + QStringLiteral(" · ") + line.message;
        if (line.bound)
            text += QStringLiteral(" · BOUND TO ") + line.bound->toUpper();
        return text;
    }
    if (lines.isEmpty() && index == 0)
        return QStringLiteral("MOVE A CONTROL ON A MIDI DEVICE");
    return QStringLiteral(" ");
}

void MIDIMonitorView::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString text = rowText(i);
        m_rows.at(i)->setText(text);
        // Trimmed, because a blank row holds a space and not an empty string. The retained size
        // set in the constructor keeps the rows below from moving up.
        m_rows.at(i)->setHidden(text.trimmed().isEmpty());
        m_rows.at(i)->update();
    }
    m_clear->setEnabled(!m_monitor.lines().isEmpty());
}

// ---- knob defaults ---------------------------------------------------------------------------

MIDIKnobDefaultsView::MIDIKnobDefaultsView(MIDIMappingStore &store, QWidget *parent)
    : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const MIDIKnobDefaults d = store.knobDefaults();
    // Starts from the store's present defaults each time and changes one field, so a setting
    // written elsewhere in the meantime is not overwritten with an old copy. The change runs
    // before write returns, which is why the handlers below may capture their value by reference.
    // The handlers outlive the constructor, but what they refer to is the store itself.
    const auto write = [&store](const std::function<void(MIDIKnobDefaults &)> &change) {
        MIDIKnobDefaults next = store.knobDefaults();
        change(next);
        store.setKnobDefaults(next);
    };

    m_encoder = encoderDropdown(d.encoding);
    connect(m_encoder, &M8Dropdown::selectionPicked, this, [write](const QVariant &value) {
        write([&](MIDIKnobDefaults &next) { next.encoding = encodingFrom(value); });
    });
    column->addWidget(optionLine(
        QStringLiteral("Encoder"), m_encoder,
        QStringLiteral("How the controller sends: a position, or an endless encoder's steps")));

    m_invert = new M8Toggle;
    connect(m_invert, &M8Toggle::toggled, this,
            [write](bool on) { write([&](MIDIKnobDefaults &next) { next.invert = on; }); });
    column->addWidget(optionLine(QStringLiteral("Invert"), m_invert,
                                 QStringLiteral("The controller's top is the knob's bottom — "
                                                "for an encoder, the other way round")));

    m_scale = compactSegments({{rawValue(MIDIBinding::Scale::zoom), QStringLiteral("ZOOM")},
                               {rawValue(MIDIBinding::Scale::fixed), QStringLiteral("FIXED")}},
                              rawValue(d.scale));
    connect(m_scale, &M8Segmented::activated, this, [write](const QVariant &value) {
        write([&](MIDIKnobDefaults &next) {
            // Only the raw value of fixed selects FIXED; anything else falls back to ZOOM.
            // Takeover below works the same way, with PICKUP as the fallback.
            next.scale = value.toString() == rawValue(MIDIBinding::Scale::fixed)
                             ? MIDIBinding::Scale::fixed
                             : MIDIBinding::Scale::zoom;
        });
    });
    column->addWidget(optionLine(QStringLiteral("Scale"), m_scale,
                                 QStringLiteral("Trim and fades: ZOOM moves by a 256th of what "
                                                "the waveform shows; FIXED as before")));

    m_takeover =
        compactSegments({{rawValue(MIDIBinding::Takeover::pickup), QStringLiteral("PICKUP")},
                         {rawValue(MIDIBinding::Takeover::jump), QStringLiteral("JUMP")}},
                        rawValue(d.takeover));
    connect(m_takeover, &M8Segmented::activated, this, [write](const QVariant &value) {
        write([&](MIDIKnobDefaults &next) {
            next.takeover = value.toString() == rawValue(MIDIBinding::Takeover::jump)
                                ? MIDIBinding::Takeover::jump
                                : MIDIBinding::Takeover::pickup;
        });
    });
    m_takeoverLine = optionLine(QStringLiteral("Takeover"), m_takeover,
                                QStringLiteral("PICKUP waits until the controller reaches "
                                               "the knob; JUMP moves it at once"));
    column->addWidget(m_takeoverLine);

    connect(&store, &MIDIMappingStore::knobDefaultsChanged, this, &MIDIKnobDefaultsView::sync);
    // Needed once by hand: the invert toggle was made without its stored state, and the takeover
    // line's visibility is decided only in sync().
    sync();
}

// Copies the stored defaults into the four controls, whoever changed them, so a second view on the
// same store stays in step.
void MIDIKnobDefaultsView::sync()
{
    const MIDIKnobDefaults d = m_store.knobDefaults();
    m_encoder->setSelection(rawValue(d.encoding));
    m_invert->setOn(d.invert);
    m_scale->setSelection(rawValue(d.scale));
    m_takeover->setSelection(rawValue(d.takeover));
    // Pickup and jump decide what happens when a sent position lies away from the knob. An endless
    // encoder sends steps and no position, so the line goes. The stored takeover is left as it is
    // and shows again when the encoding returns to absolute.
    m_takeoverLine->setVisible(d.encoding == Encoding::absolute);
}

// ---- knob detection --------------------------------------------------------------------------

MIDIKnobDetectView::MIDIKnobDetectView(MIDIMappingStore &store, MIDIKnobDetectSession *session,
                                       bool declinedDefaults, bool declinedMapping, QWidget *parent)
    : QWidget(parent), m_store(store), m_session(session), m_declinedDefaults(declinedDefaults),
      m_declinedMapping(declinedMapping)
{
    // The view takes ownership: the session becomes its child and is deleted with it. The caller
    // must not delete it as well, and it has to live in the view's thread, as Qt requires of
    // parent and child.
    session->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_button = new M8GhostButton(QStringLiteral("Detect knob"), {}, M8ButtonSize::sm);
    // One button for both directions: it cancels during the two turning phases and starts in any
    // other, so also after a found or an unclear result.
    connect(m_button, &M8GhostButton::clicked, this, [this] {
        if (isDetecting()) {
            m_session->cancel();
        } else {
            // A new detection asks again, even if the offers were declined before. Cleared before
            // start(), so that a phase change coming from it already sees the cleared flags.
            m_declinedDefaults = false;
            m_declinedMapping = false;
            m_session->start();
        }
    });
    header->addWidget(m_button, 0, Qt::AlignVCenter);
    WrappedText::Style style;
    // Asked anew on each call, because weight and ink depend on the phase: bold and ink0 while a
    // knob is to be turned, normal and ink1 otherwise. sync() has to call for a new measure and a
    // repaint for this to show.
    style.font = [this] {
        QFont font = Theme::current().m8Typography().monoFont(10, isDetecting() ? QFont::Bold
                                                                                : QFont::Normal);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        return font;
    };
    style.colour = [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        return isDetecting() ? p.ink0 : p.ink1;
    };
    style.lineSpacing = 2;
    style.maxWidth = 520;
    m_status = new WrappedText(statusText(), style);
    header->addWidget(m_status, 1, Qt::AlignVCenter);
    column->addLayout(header);
    m_result = new QVBoxLayout;
    m_result->setContentsMargins(0, 0, 0, 0);
    m_result->setSpacing(8);
    column->addLayout(m_result);

    // Three sources feed one sync(): the phase decides whether there is a result, the defaults
    // decide the first card and the bindings decide the second.
    connect(session, &MIDIKnobDetectSession::phaseChanged, this, &MIDIKnobDetectView::sync);
    connect(&store, &MIDIMappingStore::knobDefaultsChanged, this, &MIDIKnobDetectView::sync);
    connect(&store, &MIDIMappingStore::bindingsChanged, this, &MIDIKnobDetectView::sync);
    sync();
}

bool MIDIKnobDetectView::isDetecting() const
{
    using Phase = MIDIKnobDetectSession::Phase;
    const Phase phase = m_session->phase();
    return phase == Phase::turnRight || phase == Phase::turnLeft;
}

// An inverted position sender gives its source label, then "ABSOLUTE (0–127) · INVERT"; an endless
// one gives, for example, "ENDLESS ENCODER · RELATIVE · BINARY OFFSET". sync() uses this text as
// part of its key, so source, encoding and inversion must all stay readable in it.
QString MIDIKnobDetectView::detectionSummary(const MIDIKnobDetection &d)
{
    QStringList parts;
    if (d.encoding == Encoding::absolute)
        parts << QStringLiteral("ABSOLUTE (0–127)");
    else
        parts << QStringLiteral("ENDLESS ENCODER") << midiEncodingLabel(d.encoding);
    if (d.invert)
        parts << QStringLiteral("INVERT");
    return d.source.label() + QStringLiteral(" — ") + parts.join(QStringLiteral(" · "));
}

QString MIDIKnobDetectView::statusText() const
{
    using Phase = MIDIKnobDetectSession::Phase;
    switch (m_session->phase()) {
    case Phase::idle:
        return QStringLiteral("Turn a knob right, then left, and Quillo tells what it sends.");
    case Phase::turnRight:
        return QStringLiteral("TURN THE KNOB SLOWLY TO THE RIGHT…");
    case Phase::turnLeft:
        return QStringLiteral("NOW TO THE LEFT…");
    case Phase::unclear:
        return QStringLiteral("Couldn't tell. Try again and turn slowly, a few clicks each way.");
    case Phase::found:
        return detectionSummary(*m_session->detection());
    }
    return {};
}

void MIDIKnobDetectView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A detection must not go on listening once its instructions are out of sight. Qt also sends
    // hide events when the window is minimised, so that ends a running detection too.
    m_session->cancel();
}

void MIDIKnobDetectView::sync()
{
    m_button->setTitle(isDetecting() ? QStringLiteral("Cancel") : QStringLiteral("Detect knob"));
    m_status->setText(statusText());
    // The weight follows the phase: measured and drawn again.
    m_status->updateGeometry();
    m_status->update();

    // The key gathers what the result cards are built from: the detection, the present defaults,
    // the control bound to the source, whether that already matches, and the two declined flags.
    // Outside the found phase it stays empty, which clears the cards.
    QString key;
    const std::optional<MIDIKnobDetection> detection = m_session->detection();
    if (m_session->phase() == MIDIKnobDetectSession::Phase::found && detection) {
        const MIDIKnobDefaults current = m_store.knobDefaults();
        const std::optional<QString> bound = boundKnobControlID(*detection);
        const std::optional<MIDIBinding> binding =
            bound ? m_store.binding(*bound) : std::optional<MIDIBinding>();
        key = detectionSummary(*detection) + u'|' + QString::number(int(current.encoding)) + u'|' +
              QString::number(int(current.invert)) + u'|' +
              QString::number(int(m_declinedDefaults)) + u'|' + bound.value_or(QString()) + u'|' +
              QString::number(int(binding && binding->encoding == detection->encoding &&
                                  binding->invert == detection->invert)) +
              u'|' + QString::number(int(m_declinedMapping));
    }
    // The store's signals also come for bindings that have nothing to do with this knob. Without
    // the check each one would replace the cards, and a button would vanish under the pointer or
    // lose the focus. Whatever else rebuildResult() comes to read has to go into the key, or the
    // cards will show old facts.
    if (key == m_resultKey)
        return;
    m_resultKey = key;
    rebuildResult();
}

// Finds the control that the detected source already drives. The result is empty when the source
// is not bound, when the catalogue does not know the control, or when it is a toggle or an action:
// the offer to change the encoding is made for knobs and edges alone.
std::optional<QString> MIDIKnobDetectView::boundKnobControlID(const MIDIKnobDetection &d) const
{
    using Kind = MIDIControlCatalog::Control::Kind;
    const std::optional<MIDIBinding> binding = m_store.binding(d.source);
    if (!binding)
        return std::nullopt;
    const auto control = MIDIControlCatalog::control(binding->controlID);
    if (!control || (control->kind != Kind::knob && control->kind != Kind::edge))
        return std::nullopt;
    return binding->controlID;
}

QWidget *MIDIKnobDetectView::confirmationLine(const QString &text)
{
    LineText::Style style;
    style.font = [] {
        QFont font = Theme::current().m8Typography().monoFont(9, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return font;
    };
    style.colour = [] { return Theme::current().m8Palette().ink2; };
    auto *line = new LineText(text.toUpper(), style);
    line->setMinimumHeight(32);
    return line;
}

QWidget *MIDIKnobDetectView::offerCard(const QString &question, const QString &yesTitle,
                                       std::function<void()> yes, std::function<void()> no)
{
    auto *card = new RoundedPanel(6);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(
        monoText(question, 10, QFont::Normal, [] { return Theme::current().m8Palette().ink0; }));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *yesButton = new M8PrimaryButton(yesTitle, {}, M8ButtonSize::sm);
    auto *noButton = new M8GhostButton(QStringLiteral("No, keep"), {}, M8ButtonSize::sm);
    // The handler belongs to a button that clearLayout() only marks for deletion, so the closure
    // and what it captured live on until the click has ended, even when the answer itself leads to
    // new cards.
    connect(yesButton, &M8PrimaryButton::clicked, this, std::move(yes));
    connect(noButton, &M8GhostButton::clicked, this, [this, no = std::move(no)] {
        // Declining sets a flag in this view and raises no signal, so sync() has to be asked for
        // here. It is queued because it takes away the very button being clicked. The yes button
        // needs no such call: its write goes to the store, whose signals the constructor connected
        // to sync().
        no();
        QMetaObject::invokeMethod(this, &MIDIKnobDetectView::sync, Qt::QueuedConnection);
    });
    buttons->addWidget(yesButton);
    buttons->addWidget(noButton);
    buttons->addStretch();
    cardColumn->addLayout(buttons);
    return card;
}

void MIDIKnobDetectView::rebuildResult()
{
    using Phase = MIDIKnobDetectSession::Phase;
    clearLayout(m_result);
    if (m_session->phase() != Phase::found || !m_session->detection())
        return;
    // A copy, which the handlers below capture in turn: they act on the detection the card was
    // made for, not on what the session holds at the time of the click.
    const MIDIKnobDetection d = *m_session->detection();
    const MIDIKnobDefaults current = m_store.knobDefaults();
    // Three outcomes: the defaults already match and a line says so, they differ and the card
    // asks, or they differ and the user has declined, in which case nothing is shown. The block
    // for the bound control below follows the same pattern with its own flag, so one offer can be
    // declined and the other kept.
    if (current.encoding == d.encoding && current.invert == d.invert) {
        m_result->addWidget(
            confirmationLine(QStringLiteral("New knobs are already learned this way")));
    } else if (!m_declinedDefaults) {
        m_result->addWidget(offerCard(
            QStringLiteral("Learn all new knobs this way? Now: ") +
                midiEncodingLabel(current.encoding) +
                (current.invert ? QStringLiteral(" · INVERT") : QString()) + u'.',
            QStringLiteral("Yes, use for new knobs"),
            [this, d] {
                // Two assignments, each saved: the encoding, then the inversion.
                MIDIKnobDefaults next = m_store.knobDefaults();
                // Going from absolute to an inverted binary offset passes through binary offset
                // without inversion. If the store announces that first write at once, sync()
                // rebuilds the cards while this handler is still running; the deferred deletion
                // keeps its captures alive for the second write.
                next.encoding = d.encoding;
                m_store.setKnobDefaults(next);
                next.invert = d.invert;
                m_store.setKnobDefaults(next);
            },
            [this] { m_declinedDefaults = true; }));
    }
    if (const std::optional<QString> id = boundKnobControlID(d)) {
        const auto control = MIDIControlCatalog::control(*id);
        const QString name = control ? control->name : *id;
        const std::optional<MIDIBinding> binding = m_store.binding(*id);
        if (binding && binding->encoding == d.encoding && binding->invert == d.invert) {
            m_result->addWidget(confirmationLine(name + QStringLiteral(" is learned this way")));
        } else if (!m_declinedMapping) {
            m_result->addWidget(offerCard(
                d.source.label() + QStringLiteral(" is learned on ") + name +
                    QStringLiteral(" with other settings. Change ") + name +
                    QStringLiteral(" too?"),
                QStringLiteral("Yes, change ") + name,
                [this, id = *id, d] { m_store.setEncoding(id, d.encoding, d.invert); },
                [this] { m_declinedMapping = true; }));
        }
    }
    // Shown in addition to the cards and only for knobs that send positions; encoders already send
    // steps.
    if (d.encoding == Encoding::absolute)
        m_result->addWidget(monoText(
            QStringLiteral("For the best experience, switch the knob to relative in your "
                           "controller's setup tool if it can. Absolute works too: on trim and "
                           "fades, SCALE ZOOM moves by how far you turn."),
            9, QFont::Normal, [] { return Theme::current().m8Palette().ink2; }));
}

// ---- mapping list ----------------------------------------------------------------------------

// A mapping row's header: the chevron it paints, then the name and summary and the buttons it
// holds. One element for assistive technology, named after the control and its source; it takes
// the focus and is pressed (click, Space, Return) when a press does something.
class MIDIMappingHeader : public QWidget, public M8Accessible
{
public:
    static constexpr int kPadding = 8;
    static constexpr int kChevron = 9;

    explicit MIDIMappingHeader(std::function<void()> tap) : m_tap(std::move(tap))
    {
        // Qt sends HoverEnter and HoverLeave only to widgets with this attribute. Without it
        // event() would never start the hover fill.
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(32);
        connect(&m_hover, &M8HoverModifier::amountChanged, this, [this] { update(); });
    }

    // 0...1: how far the hover fill has come in.
    double hoverAmount() const { return m_hover.amount(); }

    // The accessible name, whether the row has options and is open, whether a press acts.
    void setState(const QString &name, bool hasOptions, bool open, bool pressable)
    {
        // Set before the early return, since the source in the name can change while the three
        // flags stay the same.
        setAccessibleName(name);
        if (hasOptions == m_hasOptions && open == m_open && pressable == m_pressable)
            return;
        m_hasOptions = hasOptions;
        m_open = open;
        m_pressable = pressable;
        // A header whose press would do nothing is skipped by Tab.
        setFocusPolicy(pressable ? Qt::StrongFocus : Qt::NoFocus);
        update();
        accessibleValueChanged();
        accessibleStateChanged();
    }

    QAccessible::Role accessibleRole() const override
    {
        return m_pressable ? QAccessible::Button : QAccessible::Grouping;
    }
    QString accessibleValueText() const override
    {
        if (!m_hasOptions)
            return {};
        return m_open ? QStringLiteral("options shown") : QStringLiteral("options hidden");
    }
    void addAccessibleStates(QAccessible::State &state) const override
    {
        state.expandable = m_hasOptions;
        state.expanded = m_hasOptions && m_open;
    }
    bool accessiblePressable() const override { return m_pressable; }
    void accessiblePress() override
    {
        if (m_pressable)
            m_tap();
    }

protected:
    // QWidget has no separate handlers for hover events, so they are picked out here. They still
    // go on to the base class, as does the change of the enabled state, which the hover has to
    // follow as well.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            m_hover.setPointerInside(event->type() == QEvent::HoverEnter);
        else if (event->type() == QEvent::EnabledChange)
            m_hover.setEnabled(isEnabled());
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const M8Theme::Palette &p = Theme::current().m8Palette();
        if (m_hover.amount() > 0) {
            QColor fill = p.bg2;
            // Scales the fill's own alpha and does not replace it: a colour at 0.5 with the hover
            // half in is drawn at 0.25.
            fill.setAlphaF(float(fill.alphaF() * m_hover.amount()));
            painter.fillPath(Paint::roundedRect(QRectF(rect()), 4), fill);
        }
        if (m_hasOptions) {
            // Centred on the height: in a header 32 high the 9 wide box starts at 11.5. The turn
            // is made about the centre of the box, so the chevron stays in place while it swings
            // from right to down.
            const QRectF box(kPadding, (height() - kChevron) / 2.0, kChevron, kChevron);
            painter.save();
            painter.translate(box.center());
            painter.rotate(m_open ? 90 : 0);
            painter.translate(-box.center());
            Glyphs::draw(painter, u"chevron.right", box, kChevron, QFont::Bold, p.ink2);
            painter.restore();
        }
        if (KeyboardFocus::showsRing(*this))
            Paint::strokeInside(painter, QRectF(rect()), 4, Theme::current().m8Accent(), 2.0);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base class is not called, as it would ignore the event; accepted, the press brings
        // the release here too. Pressing another button while the left one is down clears the
        // flag, so that click is dropped.
        m_pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click needs press and release of the left button, with the release inside the header.
        // Moving off before letting go cancels it. m_pressable is not asked here: tap() finds out
        // itself whether there are options to open or a control to reveal.
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
        m_pressed = false;
        if (click)
            m_tap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Repeats of a held key are left out, otherwise holding Space would open and close the row
        // over and over. Keys not used here go to the base class, so the parents can still handle
        // them.
        if (m_pressable && !event->isAutoRepeat() && KeyboardFocus::isPress(*event)) {
            m_tap();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    std::function<void()> m_tap;
    M8HoverModifier m_hover;
    bool m_hasOptions = false;
    bool m_open = false;
    bool m_pressable = false;
    bool m_pressed = false;
};

MIDIMappingList::MIDIMappingList(MIDIMappingStore &store, MIDIMappingActions actions,
                                 QSet<QString> expanded, QWidget *parent)
    : QWidget(parent), m_store(store), m_actions(std::move(actions)),
      m_expanded(std::move(expanded)), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    // Stays in the column for good at index 0 and is only shown or hidden. sync() counts on that
    // when it places the rows.
    m_empty = monoLine(QStringLiteral("NOTHING LEARNED YET"), 10, QFont::Bold,
                       [] { return Theme::current().m8Palette().ink2; });
    m_empty->setContentsMargins(0, 8, 0, 8);
    m_column->addWidget(m_empty);
    connect(&store, &MIDIMappingStore::bindingsChanged, this, &MIDIMappingList::sync);
    sync();
}

void MIDIMappingList::setExpanded(const QString &controlID, bool open)
{
    if (open == m_expanded.contains(controlID))
        return;
    if (open)
        m_expanded.insert(controlID);
    else
        m_expanded.remove(controlID);
    sync();
}

// Decides whether a row can open. Knobs and edges can, actions cannot, and a toggle only when a CC
// drives it. A control the catalogue does not know counts as one with options, and makeEditor()
// then gives it the knob editor.
bool MIDIMappingList::hasOptions(const MIDIBinding &binding)
{
    using Kind = MIDIControlCatalog::Control::Kind;
    const auto control = MIDIControlCatalog::control(binding.controlID);
    if (!control)
        return true;
    switch (control->kind) {
    case Kind::knob:
    case Kind::edge:
        return true;
    case Kind::toggle:
        return binding.source.kind == MIDISource::Kind::cc;
    case Kind::action:
        return false;
    }
    return false;
}

// Lists page and source first, then the settings worth telling. A knob on CC 7 with steps and a
// range of 0.25 to 1 ends in "RELATIVE · 25%–100%". An absolute encoding, a pickup takeover and a
// full range are left unsaid, while the scale is named whenever the control has one.
QString MIDIMappingList::summary(const MIDIBinding &b)
{
    using Kind = MIDIControlCatalog::Control::Kind;
    const auto control = MIDIControlCatalog::control(b.controlID);
    QStringList parts;
    if (control)
        parts << control->page;
    parts << b.source.label();
    if (control && (control->kind == Kind::toggle || control->kind == Kind::action)) {
        // MOMENTARY takes precedence over INVERT, in line with the editor, which hides the invert
        // line in that mode.
        if (control->kind == Kind::toggle && b.source.kind == MIDISource::Kind::cc) {
            if (b.toggleMode == MIDIBinding::ToggleMode::momentary)
                parts << QStringLiteral("MOMENTARY");
            else if (b.invert)
                parts << QStringLiteral("INVERT");
        }
        return parts.join(QStringLiteral(" · "));
    }
    if (b.encoding != Encoding::absolute)
        parts << QStringLiteral("RELATIVE");
    if (MIDIControlCatalog::scalesWithZoom(b.controlID))
        parts << (b.scale == MIDIBinding::Scale::zoom ? QStringLiteral("ZOOM")
                                                      : QStringLiteral("FIXED"));
    if (b.invert)
        parts << QStringLiteral("INVERT");
    if (b.rangeLow > 0 || b.rangeHigh < 1)
        parts << percent(b.rangeLow) + QStringLiteral("–") + percent(b.rangeHigh);
    // An absolute knob turning by zoom moves by steps: it has no takeover.
    if (b.encoding == Encoding::absolute && b.takeover == MIDIBinding::Takeover::jump &&
        !b.turnsByZoom())
        parts << QStringLiteral("JUMP");
    return parts.join(QStringLiteral(" · "));
}

// The other half of percent() for the range knobs: a typed number 40 becomes 0.4. Text that is no
// number gives an empty result. No limits are applied here.
std::optional<double> MIDIMappingList::parsePercent(const QString &text)
{
    const std::optional<double> number = M8Knob::parseNumber(text);
    if (!number)
        return std::nullopt;
    return *number / 100;
}

// Brings the rows in line with the store without building the list anew: rows of forgotten
// controls go, missing ones are made, the rest are moved and refreshed. Rows that stay keep their
// widgets, and with them the focus, an open editor and a running drag.
void MIDIMappingList::sync()
{
    const QList<MIDIBinding> &bindings = m_store.bindings();
    m_empty->setVisible(bindings.isEmpty());
    QSet<QString> ids;
    for (const MIDIBinding &binding : bindings)
        ids.insert(binding.controlID);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // Its click may be on the way: it goes once that has ended.
        if (QWidget *frame = it->frame) {
            m_column->removeWidget(frame);
            frame->hide();
            frame->deleteLater();
        }
        it = m_rows.erase(it);
    }
    // One row per control id: of two bindings of one id the first shows.
    QSet<QString> placed;
    for (const MIDIBinding &binding : bindings) {
        const QString &id = binding.controlID;
        if (placed.contains(id))
            continue;
        placed.insert(id);
        // Taken after the insert, so the first row gets 1 and the third gets 3, index 0 being the
        // empty line. Rows are placed from the top down, so those above are already right. A new
        // frame is not in the column yet, its index is -1, and it goes in by the same branch.
        const int position = static_cast<int>(placed.size());
        auto row = m_rows.find(id);
        const bool made = row == m_rows.end();
        if (made)
            row = m_rows.insert(id, makeRow(id));
        // After the empty line, which stays first.
        if (m_column->indexOf(row->frame) != position) {
            m_column->removeWidget(row->frame);
            m_column->insertWidget(position, row->frame);
        }
        syncRow(*row, binding);
        // Qt shows a widget added to a visible parent's layout only on a later pass of the event
        // loop. Calling show() after syncRow() makes the row appear at once and already filled in.
        if (made)
            row->frame->show();
    }
}

// Makes the parts a closed row needs. The name comes from the catalogue by id and is set once; the
// summary starts empty and is filled by syncRow(), which also makes the editor when the row opens.
// The handlers capture the id and no reference to the row, since the row may be gone when they
// run.
MIDIMappingList::Row MIDIMappingList::makeRow(const QString &id)
{
    Row row;
    auto *frame = new RoundedPanel(4);
    row.frame = frame;
    row.column = new QVBoxLayout(frame);
    row.column->setContentsMargins(0, 0, 0, 0);
    row.column->setSpacing(0);

    row.header = new MIDIMappingHeader([this, id] { tap(id); });
    auto *header = new QHBoxLayout(row.header);
    using Header = MIDIMappingHeader;
    // The left margin is 8 + 9 + 8 = 25, which leaves room for the painted chevron. It is kept for
    // rows without options too, so the names line up.
    header->setContentsMargins(Header::kPadding + Header::kChevron + 8, 4, Header::kPadding, 4);
    header->setSpacing(8);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    LineText::Style nameStyle;
    nameStyle.font = [] {
        return Theme::current().m8Typography().font(M8Theme::TextRole::body, QFont::DemiBold);
    };
    nameStyle.colour = [] { return Theme::current().m8Palette().ink0; };
    const auto control = MIDIControlCatalog::control(id);
    names->addWidget(new LineText(control ? control->name : id, nameStyle));
    row.summary = monoLine(
        {}, 9, QFont::Normal, [] { return Theme::current().m8Palette().ink2; }, Qt::ElideRight);
    names->addWidget(row.summary);
    header->addLayout(names, 1);
    header->addSpacing(8);
    // Without this callback the rows have no learn button at all. With it, a blocked control still
    // gets a button, but disabled, dimmed and with the text from learnBlocked as its title.
    if (m_actions.learnAgain) {
        const auto blocked = m_actions.learnBlocked.constFind(id);
        const bool isBlocked = blocked != m_actions.learnBlocked.cend();
        auto *learn = new M8GhostButton(isBlocked ? *blocked : QStringLiteral("Learn again"), {},
                                        M8ButtonSize::sm);
        learn->setEnabled(!isBlocked);
        if (isBlocked) {
            const QString why = QStringLiteral("This control is not in the editor right now");
            learn->setToolTip(why);
            learn->setDisabledToolTip(why);
            auto *dim = new QGraphicsOpacityEffect(learn);
            dim->setOpacity(0.4);
            learn->setGraphicsEffect(dim);
        } else {
            learn->setToolTip(QStringLiteral(
                "Turn MIDI LEARN on with this control selected, then move a control"));
        }
        connect(learn, &M8GhostButton::clicked, this,
                [learnAgain = m_actions.learnAgain, id] { learnAgain(id); });
        header->addWidget(learn);
    }
    auto *forget = new M8GhostButton(QStringLiteral("Forget"), {}, M8ButtonSize::sm);
    // Goes straight to the store, unlike the edits made in write(). The row may therefore be
    // dropped by sync() during this click, which works because sync() hides the frame and leaves
    // the deletion for later.
    connect(forget, &M8GhostButton::clicked, this, [this, id] { m_store.forget(id); });
    header->addWidget(forget);
    row.column->addWidget(row.header);
    return row;
}

void MIDIMappingList::tap(const QString &id)
{
    const std::optional<MIDIBinding> binding = m_store.binding(id);
    if (binding && hasOptions(*binding)) {
        // Closing deletes the editor later, not while its click is handled.
        QMetaObject::invokeMethod(
            this, [this, id] { setExpanded(id, !m_expanded.contains(id)); }, Qt::QueuedConnection);
    }
    // Runs before the queued opening or closing. The local copy keeps the function alive during
    // the call, even if that call does away with this list.
    if (const auto reveal = m_actions.reveal)
        reveal(id);
}

void MIDIMappingList::syncRow(Row &row, const MIDIBinding &b)
{
    const bool options = hasOptions(b);
    // An id can be in the set without its row being open. A toggle relearned from a CC to a note
    // closes, yet stays in the set and opens again with the next CC. Forgetting a control does not
    // take it out either.
    const bool open = options && m_expanded.contains(b.controlID);
    const auto control = MIDIControlCatalog::control(b.controlID);
    row.header->setState((control ? control->name : b.controlID) + QStringLiteral(", ") +
                             b.source.label(),
                         options, open, options || bool(m_actions.reveal));
    row.summary->setText(summary(b));
    if (open && !row.editor) {
        makeEditor(row, b.controlID);
        row.column->addWidget(row.editor);
        row.editor->show();
    } else if (!open && row.editor) {
        row.column->removeWidget(row.editor);
        row.editor->hide();
        row.editor->deleteLater();
        // Only the four parts of a closed row are carried over; everything else in Row, drafts and
        // the drag flag included, returns to its initial value. A new member for the header has to
        // be copied here, while a new one for the editor needs nothing.
        Row closed;
        closed.frame = row.frame;
        closed.header = row.header;
        closed.summary = row.summary;
        closed.column = row.column;
        row = closed;
    }
    if (!row.editor)
        return;
    // Handled before the split below, because both kinds of editor have an invert toggle.
    if (row.invert->isOn() != b.invert)
        row.invert->setOn(b.invert);
    // The mode control exists only in the toggle editor, so it tells the two apart. The return is
    // required: a toggle row has no encoder, takeover or range controls to set.
    if (row.mode) {
        row.mode->setSelection(rawValue(b.toggleMode));
        row.invertLine->setVisible(b.toggleMode == MIDIBinding::ToggleMode::absolute);
        return;
    }
    row.encoder->setSelection(rawValue(b.encoding));
    // An absolute knob turning by zoom moves by steps: no takeover, and an edge no range.
    const bool absoluteZoom = b.turnsByZoom();
    if (row.scale) {
        row.scale->setSelection(rawValue(b.scale));
        row.scaleLine->setToolTip(
            b.encoding == Encoding::absolute
                ? QStringLiteral("ZOOM: each step of the knob moves a 256th of what the waveform "
                                 "shows; FIXED: the knob's travel covers the whole range")
                : QStringLiteral("ZOOM: a tick moves a 256th of what the waveform shows, finer "
                                 "the further in; FIXED: 10 ms a tick"));
        row.scaleNote->setVisible(absoluteZoom);
    }
    // Hiding the line leaves the stored takeover alone; it counts again when the encoding is
    // absolute and the knob no longer turns by zoom.
    row.takeoverLine->setVisible(b.encoding == Encoding::absolute && !absoluteZoom);
    row.takeover->setSelection(rawValue(b.takeover));
    const bool edge = control && control->kind == MIDIControlCatalog::Control::Kind::edge;
    // An ordinary knob always has its range. An edge has it only when it takes positions over a
    // fixed scale; with steps or zoom there is no full travel to map onto a part of it.
    row.rangeLine->setVisible(!(edge && (b.encoding != Encoding::absolute || absoluteZoom)));
    // Each end stays 1 % clear of the other; the bounds never cross, whatever is stored.
    row.low->setRange(0, std::max(0.0, b.rangeHigh - 0.01));
    // A draft wins over the stored value, so a sync caused by something else during a drag does
    // not pull the knob back under the pointer.
    row.low->setValue(row.draftLow.value_or(b.rangeLow));
    row.high->setRange(std::min(1.0, b.rangeLow + 0.01), 1);
    row.high->setValue(row.draftHigh.value_or(b.rangeHigh));
}

// Posts the change to the event loop. The store's signal, and the sync() that may close the
// editor, then come after the control has finished its own handler. Since this list is the
// receiver, Qt drops the call if the list is deleted first. The change must capture its values by
// copy, as it runs after the caller has returned.
void MIDIMappingList::write(const QString &controlID, std::function<void(MIDIBinding &)> change)
{
    QMetaObject::invokeMethod(
        this, [this, controlID, change = std::move(change)] { m_store.update(controlID, change); },
        Qt::QueuedConnection);
}

void MIDIMappingList::setRange(const QString &controlID, bool low, double value)
{
    // Posted for the same reason as in write(), but it names the end to move and leaves the other
    // one to the store.
    QMetaObject::invokeMethod(
        this,
        [this, controlID, low, value] {
            m_store.setRange(
                controlID, low ? MIDIMappingStore::RangeEnd::low : MIDIMappingStore::RangeEnd::high,
                value);
        },
        Qt::QueuedConnection);
}

// Builds the controls for the id and hangs them on the row; the caller adds the editor to the
// column. The selections given here only start the controls off, as syncRow() puts in the stored
// values right afterwards. The choice between the two editors rests on the catalogue's kind for
// the id.
void MIDIMappingList::makeEditor(Row &row, const QString &id)
{
    auto *editor = new QWidget;
    auto *lines = new QVBoxLayout(editor);
    lines->setContentsMargins(12, 8, 12, 8);
    lines->setSpacing(8);
    row.editor = editor;
    const auto control = MIDIControlCatalog::control(id);
    if (control && control->kind == MIDIControlCatalog::Control::Kind::toggle) {
        makeToggleEditor(row, lines, id);
        return;
    }
    const auto later = [this, id](std::function<void(MIDIBinding &)> change) {
        write(id, std::move(change));
    };

    row.encoder = encoderDropdown(Encoding::absolute);
    connect(row.encoder, &M8Dropdown::selectionPicked, this, [later](const QVariant &value) {
        // The value is captured by copy because the change runs later. In the defaults view the
        // same step captures by reference, as it runs at once there.
        later([value](MIDIBinding &next) { next.encoding = encodingFrom(value); });
    });
    lines->addWidget(optionLine(
        QStringLiteral("Encoder"), row.encoder,
        QStringLiteral("How the controller sends: a position, or an endless encoder's steps")));

    // For other controls scale, scaleLine and scaleNote stay unset, so syncRow() has to test
    // row.scale before touching them.
    if (MIDIControlCatalog::scalesWithZoom(id)) {
        row.scale =
            compactSegments({{rawValue(MIDIBinding::Scale::zoom), QStringLiteral("ZOOM")},
                             {rawValue(MIDIBinding::Scale::fixed), QStringLiteral("FIXED")}},
                            rawValue(MIDIBinding::Scale::zoom));
        connect(row.scale, &M8Segmented::activated, this, [later](const QVariant &value) {
            const bool fixed = value.toString() == rawValue(MIDIBinding::Scale::fixed);
            later([fixed](MIDIBinding &next) {
                next.scale = fixed ? MIDIBinding::Scale::fixed : MIDIBinding::Scale::zoom;
            });
        });
        // No tooltip yet: it depends on the encoding, so syncRow() sets it and changes it along
        // with the encoding.
        row.scaleLine = optionLine(QStringLiteral("Scale"), row.scale, {});
        lines->addWidget(row.scaleLine);
        row.scaleNote = monoText(
            QStringLiteral("Moves with the knob; at the knob's end, turn back or zoom out."), 9,
            QFont::Normal, [] { return Theme::current().m8Palette().ink2; });
        // Lines the note up with the controls: 84 for the label and 12 for the gap.
        row.scaleNote->setContentsMargins(96, 0, 0, 0);
        lines->addWidget(row.scaleNote);
    }

    row.invert = new M8Toggle;
    connect(row.invert, &M8Toggle::toggled, this,
            [later](bool on) { later([on](MIDIBinding &next) { next.invert = on; }); });
    row.invertLine = optionLine(QStringLiteral("Invert"), row.invert,
                                QStringLiteral("The controller's top is the knob's bottom"));
    lines->addWidget(row.invertLine);

    row.takeover =
        compactSegments({{rawValue(MIDIBinding::Takeover::pickup), QStringLiteral("PICKUP")},
                         {rawValue(MIDIBinding::Takeover::jump), QStringLiteral("JUMP")}},
                        rawValue(MIDIBinding::Takeover::pickup));
    connect(row.takeover, &M8Segmented::activated, this, [later](const QVariant &value) {
        const bool jump = value.toString() == rawValue(MIDIBinding::Takeover::jump);
        later([jump](MIDIBinding &next) {
            next.takeover = jump ? MIDIBinding::Takeover::jump : MIDIBinding::Takeover::pickup;
        });
    });
    row.takeoverLine = optionLine(QStringLiteral("Takeover"), row.takeover,
                                  QStringLiteral("PICKUP waits until the controller reaches the "
                                                 "knob; JUMP moves it at once"));
    lines->addWidget(row.takeoverLine);

    auto *range = new QWidget;
    auto *ends = new QHBoxLayout(range);
    ends->setContentsMargins(0, 0, 0, 0);
    ends->setSpacing(8);
    row.low = makeRangeKnob(id, true);
    row.high = makeRangeKnob(id, false);
    ends->addWidget(row.low);
    ends->addWidget(row.high);
    row.rangeLine = optionLine(QStringLiteral("Range"), range,
                               QStringLiteral("The part of the knob the controller's travel "
                                              "covers"));
    lines->addWidget(row.rangeLine);
}

// The editor for toggles has mode and invert only. row.mode being set is what syncRow() goes by,
// so a toggle editor without it would be treated as a knob editor.
void MIDIMappingList::makeToggleEditor(Row &row, QVBoxLayout *lines, const QString &id)
{
    const auto later = [this, id](std::function<void(MIDIBinding &)> change) {
        write(id, std::move(change));
    };
    using ToggleMode = MIDIBinding::ToggleMode;
    row.mode = compactSegments({{rawValue(ToggleMode::absolute), QStringLiteral("TOGGLE")},
                                {rawValue(ToggleMode::momentary), QStringLiteral("MOMENTARY")}},
                               rawValue(ToggleMode::absolute));
    connect(row.mode, &M8Segmented::activated, this, [later](const QVariant &value) {
        // Reduced to a bool before it is posted, so the queued change carries no reference to the
        // signal's argument.
        const bool momentary = value.toString() == rawValue(ToggleMode::momentary);
        later([momentary](MIDIBinding &next) {
            next.toggleMode = momentary ? ToggleMode::momentary : ToggleMode::absolute;
        });
    });
    lines->addWidget(optionLine(QStringLiteral("Mode"), row.mode,
                                QStringLiteral("TOGGLE follows the button's on and off; "
                                               "MOMENTARY flips on each press")));

    row.invert = new M8Toggle;
    connect(row.invert, &M8Toggle::toggled, this,
            [later](bool on) { later([on](MIDIBinding &next) { next.invert = on; }); });
    row.invertLine = optionLine(QStringLiteral("Invert"), row.invert,
                                QStringLiteral("On while the button is off"));
    lines->addWidget(row.invertLine);
}

// Makes one end of the range. The knob works in fractions from 0 to 1 and shows percent, so a step
// of 0.01 is one percent, the same distance syncRow() keeps between the ends. Both knobs of a row
// share its drag flag, but each has its own draft.
M8Knob *MIDIMappingList::makeRangeKnob(const QString &id, bool low)
{
    auto *knob = new M8Knob;
    knob->setLabel(low ? QStringLiteral("Low") : QStringLiteral("High"));
    knob->setStyle(M8Knob::Style::regular);
    knob->setStep(0.01);
    knob->setQuantum(0.01);
    knob->setDragSpan(1.0);
    knob->setValueWidth(48);
    knob->setFormat(percent);
    knob->setParse(parsePercent);
    knob->setHelp(low ? QStringLiteral("Where the controller's bottom lands; Alt-click resets it")
                      : QStringLiteral("Where the controller's top lands; Alt-click resets it"));
    // The row is looked up by id in each handler, as the control may have been forgotten in the
    // meantime; then there is nothing to mark.
    connect(knob, &M8Knob::editBegan, this, [this, id] {
        if (const auto row = m_rows.find(id); row != m_rows.end())
            row->draggingRange = true;
    });
    // During a gesture only the draft moves; the store hears of it once, at the end.
    connect(knob, &M8Knob::valueProposed, this, [this, id, low, knob](double value) {
        const auto row = m_rows.find(id);
        if (row != m_rows.end() && row->draggingRange) {
            (low ? row->draftLow : row->draftHigh) = value;
            // The store is not told during the gesture, so no sync() comes to move the knob. It
            // has to be set here to follow the hand.
            knob->setValue(value);
            return;
        }
        // A value proposed outside a gesture has no end to wait for and is passed on at once.
        setRange(id, low, value);
    });
    connect(knob, &M8Knob::editEnded, this, [this, id, low] {
        const auto row = m_rows.find(id);
        if (row == m_rows.end())
            return;
        // Copied before the drafts are cleared below, or the result of the drag would be lost.
        // Dragging the low end from 0.20 over 0.25 to 0.30 leaves a draft of 0.30, which is
        // written once. A gesture that proposed nothing has no draft and writes nothing.
        const std::optional<double> draft = low ? row->draftLow : row->draftHigh;
        row->draggingRange = false;
        row->draftLow.reset();
        row->draftHigh.reset();
        if (draft)
            setRange(id, low, *draft);
    });
    // Resets only this end, to 0 for low or 1 for high. These are the outermost values, so the
    // reset cannot cross the other end.
    connect(knob, &M8Knob::resetRequested, this,
            [this, id, low] { setRange(id, low, low ? 0.0 : 1.0); });
    return knob;
}

} // namespace quillo
