/*
 * Builds and maintains the top box of a card's panel: an icon, a name row with a status badge, the
 * volume name, and rows of details on an LCD panel. Signals from the view model, its content, the
 * settings and the panel lead to updateNameRow(), updateDetails() or updateSummary(), which read
 * the current state afresh. The name row has a reading and an editing form: m_editing is the
 * wanted one, m_nameRowEditing the one built, and a difference makes updateNameRow() rebuild.
 * m_rows holds the detail texts and m_values their widgets, index for index. Both update paths end
 * in updateSummary(), which joins name, status and details into one spoken text.
 */
#include "backup/ui/BackupCardHeader.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "cardui/BaselineRow.h"
#include "core/AppSettings.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Badge.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8StatusBadge.h"
#include "design/components/M8TextField.h"
#include "design/components/SDCardIcon.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QKeyEvent>
#include <QScopeGuard>

#include <algorithm>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

BackupCardHeader::BackupCardHeader(BackupCardPanel &panel) : QWidget(&panel), m_panel(panel)
{
    auto *box = new Box(10, Box::Fill::bg1, Box::Border::border0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    m_icon = new SDCardIcon(true, 1.0);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    m_nameRow = new QHBoxLayout;
    m_nameRow->setSpacing(6);
    column->addLayout(m_nameRow);
    m_volumeLine = monoLine(panel.card().volumeName, 9, ink(Texts::Colour::ink2));
    column->addWidget(m_volumeLine);
    auto *lcd = new M8LCDPanel;
    lcd->setPadding(18);
    auto *details = new QWidget;
    auto *detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(8);
    // A layout of its own inside the details column, so that buildDetails() can clear and refill
    // it without touching the firmware row below.
    m_details = new QVBoxLayout;
    m_details->setContentsMargins(0, 0, 0, 0);
    m_details->setSpacing(8);
    detailsColumn->addLayout(m_details);
    // The firmware row closes the details, after NOTE.
    if (panel.hooks().firmwareLine)
        detailsColumn->addWidget(panel.hooks().firmwareLine(panel.card()));
    lcd->setContent(details);
    column->addWidget(lcd);
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    BackupViewModel &vm = panel.vm();
    connect(&vm.content(), &BackupCardContent::cardFreshnessChanged, this,
            &BackupCardHeader::updateNameRow);
    connect(&vm, &BackupViewModel::cardStatesChanged, this, &BackupCardHeader::updateNameRow);
    // All three signals feed the CONTENTS row: the finished summary, the scan's progress, and
    // whether a scan is running.
    for (auto signal : {&BackupCardContent::cardContentSummaryChanged,
                        &BackupCardContent::cardContentScanProgressChanged,
                        &BackupCardContent::contentScanningChanged})
        connect(&vm.content(), signal, this, &BackupCardHeader::updateDetails);
    connect(&vm, &BackupViewModel::latestNotesChanged, this, &BackupCardHeader::updateDetails);
    // A changed label alters both the name and whether the volume line shows, and updateNameRow()
    // sets both. Other settings keys are ignored.
    connect(&vm.settings(), &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupSetLabelsKey)
            updateNameRow();
    });
    // Recent versions appear in the spoken summary but in no visible row, so the widgets need no
    // update here.
    connect(&panel, &BackupCardPanel::recentVersionsChanged, this,
            &BackupCardHeader::updateSummary);
    refresh();
}

// Both calls end in updateSummary(). On the first run the name row is built while m_rows is still
// empty, so the first summary lacks size and contents, and the one after updateDetails() completes
// it.
void BackupCardHeader::refresh()
{
    updateNameRow();
    updateDetails();
}

QString BackupCardHeader::displayName() const
{
    return m_panel.vm().run().displayName(m_panel.card());
}

// The wording shown on the badge as of the last updateNameRow(). What is spoken is kept apart in
// m_spokenStatus and can differ when no device status applies.
QString BackupCardHeader::statusText() const
{
    return m_status;
}

// Does the least work that fits the change: a rebuild when the row is new or its form changes, a
// badge swap when just the kind of badge changes, otherwise new texts in the existing widgets.
// After this step the badge that matches `status` exists, so the code below uses its pointer
// unchecked.
void BackupCardHeader::updateNameRow()
{
    const BackupViewModel &vm = m_panel.vm();
    // Stays empty for a card with no entry, so that unknown freshness is not mistaken for the
    // default value that value() would return.
    const std::optional<BackupFreshness> freshness =
        vm.content().cardFreshness().contains(m_panel.cardID())
            ? std::optional(vm.content().cardFreshness().value(m_panel.cardID()))
            : std::nullopt;
    m_icon->setSignal(Texts::cardSignal(freshness));

    const CardState state = vm.cardState(m_panel.cardID());
    const std::optional<M8DeviceStatus> status = Texts::statusBadge(state);
    // A built row has exactly one of the two badges, in either form, so both being null means that
    // nothing has been built yet.
    const bool built = m_statusBadge || m_connectionBadge;
    if (!built || m_nameRowEditing != m_editing)
        buildNameRow(status.has_value());
    else if ((m_statusBadge != nullptr) != status.has_value())
        swapBadge(status.has_value());
    if (m_name)
        m_name->setText(displayName());
    // A device status takes precedence over freshness on the badge, while the icon's signal above
    // follows freshness either way.
    if (status) {
        m_status = M8StatusBadge::content(*status).text;
        m_spokenStatus = m_status;
        m_statusBadge->setStatus(*status);
    } else {
        m_spokenStatus = BackupCardContent::freshnessText(freshness);
        const auto [text, tone] = BackupCardContent::connectionStatusText(freshness);
        m_status = text;
        m_connectionBadge->setText(text);
        m_connectionBadge->setTone(tone);
    }
    // The volume name is shown beside a label of the user's own. It is hidden without a label and
    // during an edit.
    const bool labelled = vm.settings().backupSetLabel(m_panel.card().setFolderName()).has_value();
    m_volumeLine->setVisible(labelled && !m_editing);
    updateSummary();
}

// Picks size and contents out of m_rows by their captions, so renaming a caption in
// updateDetails() means changing it here too; otherwise that part silently drops out of the
// summary.
void BackupCardHeader::updateSummary()
{
    // There is no name line while the label is edited. The rebuild that ends the edit comes back
    // here through updateNameRow().
    if (!m_name)
        return;
    QString size;
    QString contents;
    for (const auto &[label, value] : std::as_const(m_rows)) {
        if (label == QLatin1String("SIZE"))
            size = value;
        else if (label == QLatin1String("CONTENTS"))
            contents = accessibleSpokenSeparators(value);
    }
    // The contents line is no stop of its own: the card's first stop reads it.
    setAccessibleNameOutsideFocus(
        *m_name, Texts::cardSummaryText(
                     displayName(), m_spokenStatus, size,
                     Texts::sinceLastText(m_panel.recentVersions(), QDateTime::currentDateTime()),
                     contents));
}

// Needs a built row, since `old` is used without a null check; updateNameRow() calls it in that
// case alone.
void BackupCardHeader::swapBadge(bool deviceStatus)
{
    // Only the badge goes: the name and Edit label stay, with a focus on them.
    QWidget *const old = m_statusBadge ? static_cast<QWidget *>(m_statusBadge)
                                       : static_cast<QWidget *>(m_connectionBadge);
    m_statusBadge = nullptr;
    m_connectionBadge = nullptr;
    QWidget *badge = nullptr;
    if (deviceStatus)
        badge = m_statusBadge = new M8StatusBadge;
    else
        badge = m_connectionBadge = new M8Badge(QString(), M8Tone::neutral, true);
    // replaceWidget() puts the new badge in the old one's place and returns the old layout item,
    // which the caller owns. Deleting the item leaves the old badge itself alive, so it is hidden
    // and deleted separately.
    delete m_nameRow->replaceWidget(old, badge);
    old->hide();
    old->deleteLater();
    badge->show();
}

// Empties the row and builds it in the form m_editing asks for, carrying the keyboard focus over.
// Texts of the name and badge are left empty for updateNameRow() to fill.
void BackupCardHeader::buildNameRow(bool deviceStatus)
{
    // The old row goes once the new one shows, so that a focus in it moves straight to its place
    // there (the field as the edit begins, Edit label as it ends), by way of no other control.
    QList<QWidget *> old;
    // takeAt() hands over the item, not the widget, which stays a child of the header. The stretch
    // has no widget, so just its item goes.
    while (QLayoutItem *item = m_nameRow->takeAt(0)) {
        if (QWidget *widget = item->widget())
            old.append(widget);
        delete item;
    }
    // Read before the member pointers are cleared and the new widgets exist, while the focus can
    // still be matched to the old row.
    const QWidget *focused = QApplication::focusWidget();
    const bool nameHadFocus = m_name && focused == m_name;
    const bool rowHadFocus = std::ranges::any_of(old, [focused](const QWidget *widget) {
        return focused && (widget == focused || widget->isAncestorOf(focused));
    });
    // Runs on leaving the function, after the focus has moved; hiding a focused widget earlier
    // would make Qt pass the focus on to another control. deleteLater() is required because a
    // rebuild can start from a signal of an old widget, such as the click on Edit label, which
    // must outlive its own signal.
    const auto dropOld = qScopeGuard([&] {
        for (QWidget *widget : std::as_const(old)) {
            widget->hide();
            widget->deleteLater();
        }
    });
    // Members of the form not being built stay null, and other methods test them for that: m_name
    // is null during an edit, m_field and m_save outside one.
    m_field = nullptr;
    m_save = nullptr;
    m_edit = nullptr;
    m_name = nullptr;
    m_statusBadge = nullptr;
    m_connectionBadge = nullptr;
    m_nameRowEditing = m_editing;
    QWidget *focusTarget = nullptr;
    if (m_editing) {
        m_field =
            new M8TextField(std::nullopt, m_panel.card().volumeName, AppSettings::kLabelMaxLength);
        m_field->setText(m_draft);
        m_field->setAccessibilityLabel(QStringLiteral("Card name"));
        m_field->setMaximumWidth(220);
        connect(m_field, &M8TextField::textEdited, this,
                [this](const QString &text) { m_draft = text; });
        connect(m_field, &M8TextField::submitted, this, &BackupCardHeader::saveLabel);
        // Key events go to whichever widget holds the focus, which may be a child of the field, so
        // the Escape filter is installed on the children as well.
        m_field->installEventFilter(this);
        for (QWidget *child : m_field->findChildren<QWidget *>())
            child->installEventFilter(this);
        m_nameRow->addWidget(m_field);
        auto *save =
            new M8IconButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Save"));
        connect(save, &M8IconButton::clicked, this, &BackupCardHeader::saveLabel);
        m_nameRow->addWidget(save);
        m_save = save;
        focusTarget = m_field;
    } else {
        m_name = monoLine(
            QString(), 32, [] { return Theme::current().m8AccentText(); }, QFont::Black,
            Qt::ElideRight);
        // The panel's first stop, where the focus lands as it opens: it reads the card's facts.
        m_name->setTabStop(true);
        m_nameRow->addWidget(m_name, 0, Qt::AlignVCenter);
        auto *edit = new M8IconButton(QStringLiteral("pencil"), QStringLiteral("Edit label"));
        edit->setToolTip(QStringLiteral("Edit label"));
        connect(edit, &M8IconButton::clicked, this, &BackupCardHeader::beginLabelEdit);
        m_nameRow->addWidget(edit, 0, Qt::AlignVCenter);
        m_edit = edit;
        focusTarget = nameHadFocus ? static_cast<QWidget *>(m_name) : edit;
    }
    m_nameRow->addStretch(1);
    if (deviceStatus) {
        m_statusBadge = new M8StatusBadge;
        m_nameRow->addWidget(m_statusBadge, 0, Qt::AlignVCenter);
    } else {
        m_connectionBadge = new M8Badge(QString(), M8Tone::neutral, true);
        m_nameRow->addWidget(m_connectionBadge, 0, Qt::AlignVCenter);
    }
    showAdded(m_nameRow);
    // A rebuild moves the focus just when the old row held it, so an update never takes it from
    // another control.
    if (rowHadFocus) {
        if (m_field)
            m_field->setFocused(true);
        else
            KeyboardFocus::focus(*focusTarget, Qt::OtherFocusReason);
    }
}

// Recomputes all row texts, then reuses the widgets where it can. Comparing counts is enough
// because the captions and their order are fixed and NOTE alone comes and goes: 5 rows without a
// note, 6 with one. On the first call m_values is empty, 0 against 5, so the rows are built.
void BackupCardHeader::updateDetails()
{
    const BackupViewModel &vm = m_panel.vm();
    const SDCard &card = m_panel.card();
    const QString id = m_panel.cardID();
    const auto entry = [&id](const auto &hash) {
        return hash.contains(id) ? std::optional(hash.value(id)) : std::nullopt;
    };
    m_rows = {
        {QStringLiteral("UUID"), Texts::shortIdentifier(card.diskUtilUUID)},
        {QStringLiteral("MOUNT"), card.mountPath},
        {QStringLiteral("SIZE"), Texts::volumeSizeText(card.mountPath)},
        {QStringLiteral("FOLDER"), card.setFolderName()},
        {QStringLiteral("CONTENTS"),
         BackupCardContent::contentSummaryText(entry(vm.content().cardContentSummary()),
                                               entry(vm.content().cardContentScanProgress()),
                                               vm.content().isContentScanning(id))},
    };
    if (vm.latestNotes().contains(id))
        m_rows.append({QStringLiteral("NOTE"), vm.latestNotes().value(id)});

    if (m_values.size() != m_rows.size())
        buildDetails();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const auto &[label, value] = m_rows[i];
        // m_values mixes two widget types. Whatever is not a LineText is taken to be a WrappedText
        // without a check, so buildDetails() must add no third type.
        if (auto *line = qobject_cast<LineText *>(m_values[i])) {
            line->setText(value);
            // The line is cut off at its end when too long, so the tooltip carries the full text.
            if (label == QLatin1String("CONTENTS"))
                line->setToolTip(value);
        } else {
            static_cast<WrappedText *>(m_values[i])->setText(value);
        }
    }
    updateSummary();
}

// Clears the widgets and m_values together, as the pointers would otherwise dangle, and appends in
// the order of m_rows, on which the index loop in updateDetails() relies.
void BackupCardHeader::buildDetails()
{
    clearLayout(m_details);
    m_values.clear();
    for (const auto &[label, value] : std::as_const(m_rows)) {
        auto *caption =
            monoLine(label, 10, ink(Texts::Colour::ink2), QFont::Bold, Qt::ElideNone, 1.2);
        // One width for all captions lets the values line up in a column.
        caption->setFixedWidth(80);
        const BaselineRow::Ascent captionAscent = BaselineRow::ascentOf(caption);
        BaselineRow *row = nullptr;
        if (label == QLatin1String("MOUNT") || label == QLatin1String("CONTENTS")) {
            // One line: the mount path gives way in its middle, the contents at their end.
            const bool mount = label == QLatin1String("MOUNT");
            LineText *text = monoLine(value, 11, ink0(), QFont::Normal,
                                      mount ? Qt::ElideMiddle : Qt::ElideRight);
            row = new BaselineRow(caption, captionAscent, text, BaselineRow::ascentOf(text), 8);
            m_values.append(text);
        } else {
            WrappedText *text = label == QLatin1String("NOTE")
                                    ? bodyText(value, ink0())
                                    : new WrappedText(value, {[] { return mono(11); }, ink0()});
            row = new BaselineRow(caption, captionAscent, text, BaselineRow::ascentOf(text), 8);
            m_values.append(text);
        }
        m_details->addWidget(row);
    }
    showAdded(m_details);
}

void BackupCardHeader::beginLabelEdit()
{
    // Set before updateNameRow(), which copies the draft into the new field. A card without a
    // label starts with an empty one.
    m_draft =
        m_panel.vm().settings().backupSetLabel(m_panel.card().setFolderName()).value_or(QString());
    m_editing = true;
    updateNameRow();
    // buildNameRow() moves the focus if the row already had it; this also covers an edit begun
    // while the focus was elsewhere.
    if (m_field)
        m_field->setFocused(true);
}

// Reached from the Save button and from submitting the field; a second call after the edit has
// ended does nothing. A draft that normalizes to no label removes the stored entry, so clearing
// the field and saving deletes the label.
void BackupCardHeader::saveLabel()
{
    if (!m_editing)
        return;
    AppSettings &settings = m_panel.vm().settings();
    QMap<QString, QString> labels = settings.backupSetLabels();
    const QString key = m_panel.card().setFolderName();
    const std::optional<QString> label = AppSettings::normalizedLabel(m_draft);
    if (label)
        labels.insert(key, *label);
    else
        labels.remove(key);
    // The labels are stored inside endLabelEdit(), after m_editing is cleared. A settings signal
    // sent by the store then already builds the reading form, and the final updateNameRow() shows
    // the new name.
    endLabelEdit([&] { settings.setBackupSetLabels(labels); });
    if (label)
        m_panel.tellCardNamed(*label);
}

void BackupCardHeader::cancelLabelEdit()
{
    if (!m_editing)
        return;
    endLabelEdit();
}

// Shared end of saving and cancelling; `ended` is empty when cancelling. The focus is checked
// first because `ended` or updateNameRow() may replace the row and null m_field and m_save.
void BackupCardHeader::endLabelEdit(const std::function<void()> &ended)
{
    const bool inEdit = (m_field && KeyboardFocus::isInside(*m_field)) ||
                        (m_save && KeyboardFocus::isInside(*m_save));
    m_editing = false;
    if (ended)
        ended();
    updateNameRow();
    if (inEdit && m_edit)
        KeyboardFocus::focus(*m_edit, Qt::OtherFocusReason);
}

// Escape in the field cancels the edit and is consumed, so it does not also reach the field or a
// parent's key handling. m_editing is tested because the old field lives on until its deferred
// deletion.
bool BackupCardHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (m_editing && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelLabelEdit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillo
