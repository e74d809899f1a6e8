/*
 * Shows the naming prompt for the panel's card and carries the typed draft to the model. Edits,
 * submits and clicks run through setDraft(), save() and later(), while refresh() asks the model
 * whether the banner should be visible. Visibility and draft are separate: hiding the banner
 * leaves the draft as it is.
 */
#include "backup/ui/NewCardBanner.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "core/AppSettings.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace quillo {

using namespace BackupCardWidgets;

NewCardBanner::NewCardBanner(BackupCardPanel &panel) : QWidget(&panel), m_panel(panel)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new Box(10, Box::Fill::bg1, Box::Border::border0);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const QString heading = QStringLiteral("NEW CARD FOUND — NAME IT");
    column->addWidget(monoLine(
        heading, 10, [] { return Theme::current().m8AccentText(); }, QFont::Bold, Qt::ElideNone,
        1.2));
    column->addWidget(
        bodyText(BackupCardTexts::cardNameReachText(), ink(BackupCardTexts::Colour::ink1)));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new M8TextField(std::nullopt, panel.card().volumeName, AppSettings::kLabelMaxLength);
    m_field->setMaximumWidth(280);
    m_field->setAccessibilityLabel(QStringLiteral("Card name"));
    // The prompt's words are no stop of their own: the field reads them.
    m_field->field()->input()->setAccessibleDescription(accessibleSentence(heading) + u' ' +
                                                        BackupCardTexts::cardNameReachText());
    row->addWidget(m_field, 1);
    m_save = new M8PrimaryButton(QStringLiteral("Save"));
    row->addWidget(m_save);
    m_later = new M8GhostButton(QStringLiteral("Later"));
    row->addWidget(m_later);
    row->addStretch(1);
    column->addLayout(row);

    connect(m_field, &M8TextField::textEdited, this, &NewCardBanner::setDraft);
    connect(m_field, &M8TextField::submitted, this, &NewCardBanner::save);
    connect(m_save, &M8PrimaryButton::clicked, this, &NewCardBanner::save);
    connect(m_later, &M8GhostButton::clicked, this, &NewCardBanner::later);
    connect(&panel.vm(), &BackupViewModel::newCardIDsChanged, this, &NewCardBanner::refresh);
    // Of the settings, just the stored labels bear on the offer here; other keys are ignored.
    connect(&panel.vm().settings(), &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key == AppSettings::kBackupSetLabelsKey)
            refresh();
    });
    // Gives Save its first enabled state by the same rule as later edits.
    setDraft({});
    refresh();
}

void NewCardBanner::setDraft(const QString &draft)
{
    m_draft = draft;
    // After typing, the field already holds the draft and is left alone; writing it back could
    // move the cursor in mid-word. A draft set from code does reach the field.
    if (m_field->text() != draft)
        m_field->setText(draft);
    m_save->setEnabled(AppSettings::normalizedLabel(draft).has_value());
}

void NewCardBanner::save()
{
    // Submitting from the field gets here without the Save button, so the button's disabled state
    // is not enough to keep out a draft that gives no label.
    if (!AppSettings::normalizedLabel(m_draft))
        return;
    // Taken before setDraft() empties m_draft. The model gets the draft as typed, while the panel
    // is told the normalised name.
    const std::optional<QString> name = AppSettings::normalizedLabel(m_draft);
    if (m_panel.vm().nameCard(m_panel.card(), m_draft)) {
        setDraft({});
        m_panel.tellCardNamed(name.value_or(QString()));
    }
    refresh();
}

void NewCardBanner::later()
{
    m_panel.vm().dismissCardNaming(m_panel.card());
    refresh();
}

void NewCardBanner::refresh()
{
    setVisible(m_panel.vm().shouldOfferNaming(m_panel.card()));
}

} // namespace quillo
