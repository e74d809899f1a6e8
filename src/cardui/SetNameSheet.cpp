/*
 * Fills the frame of SetSheetDialog with a text field, a note and two buttons, and turns their
 * clicks into the signals nameChosen and cancelled. The base class routes Return and Escape to
 * those same buttons, so keyboard and mouse end in the same handlers. Each edit runs sync(), which
 * ties the confirm button to whether the trimmed text is empty.
 */
#include "cardui/SetNameSheet.h"

#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "design/components/WrappedText.h"
#include "edits/ui/staging/StagingSheetFrame.h"

#include <QBoxLayout>

namespace quillo {

SetNameSheet::SetNameSheet(const QString &title, const QString &initial, const QString &action,
                           QWidget *parent)
    : SetSheetDialog(title, kWidth, parent), m_field(new M8TextField(std::nullopt, kPlaceholder)),
      m_cancelButton(new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::md)),
      m_confirm(new M8PrimaryButton(action, {}, M8ButtonSize::md))
{
    using Frame = StagingSheetFrame;
    bodyLayout()->setSpacing(4);
    QWidget *caption = Frame::sectionLabel(QStringLiteral("NAME"));
    bodyLayout()->addWidget(caption);
    m_field->setText(initial);
    m_field->setAccessibleName(QStringLiteral("Name"));
    // Named by its label: the prompt is only an example.
    Frame::nameField(m_field, QStringLiteral("Name"));
    bodyLayout()->addWidget(m_field);
    bodyLayout()->addWidget(
        new WrappedText(kNote, {Frame::themed(M8Theme::TextRole::caption, QFont::Normal),
                                [] { return Frame::ink(&M8Theme::Palette::ink3); }}));

    footerLayout()->addWidget(m_cancelButton);
    footerLayout()->addStretch(1);
    footerLayout()->addWidget(m_confirm);
    setDefaultButton(m_confirm);
    setCancelButton(m_cancelButton);

    connect(m_cancelButton, &M8GhostButton::clicked, this, &SetNameSheet::cancelled);
    connect(m_confirm, &M8PrimaryButton::clicked, this, &SetNameSheet::confirm);
    connect(m_field, &M8TextField::textEdited, this, &SetNameSheet::sync);
    // The edit connection is made after the field was filled, so the button's first state has to
    // be set here.
    sync();
}

QString SetNameSheet::trimmed(const QString &name)
{
    return name.trimmed();
}

QString SetNameSheet::title() const
{
    return titleLabel()->caption();
}

void SetNameSheet::setTitle(const QString &title)
{
    if (title == this->title())
        return;
    // Both change together, as title() reads only the label and the comparison above relies on it
    // for the window title too.
    titleLabel()->setCaption(title);
    setWindowTitle(title);
}

QString SetNameSheet::name() const
{
    return m_field->text();
}

void SetNameSheet::confirm()
{
    const QString chosen = trimmed(name());
    // Tested here as well, so an empty name is not emitted whatever state the button is in.
    if (!chosen.isEmpty())
        Q_EMIT nameChosen(chosen);
}

void SetNameSheet::sync()
{
    m_confirm->setEnabled(!trimmed(name()).isEmpty());
}

void SetNameSheet::showEvent(QShowEvent *event)
{
    // The base class fixes the sheet's size before the field takes the focus.
    SetSheetDialog::showEvent(event);
    m_field->setFocused(true);
}

} // namespace quillo
