#pragma once

#include <QString>
#include <QWidget>

namespace quillo {

class BackupCardPanel;
class M8PrimaryButton;
class M8GhostButton;
class M8TextField;

// Asks for a name for a card the model met for the first time; hidden unless the model offers
// naming for the panel's card. The draft lives as long as the panel. GUI thread.
class NewCardBanner : public QWidget
{
public:
    explicit NewCardBanner(BackupCardPanel &panel);

    QString draft() const { return m_draft; }
    void setDraft(const QString &draft);
    // Names the card from the draft; the draft empties only when a label was stored.
    void save();
    // Never asks again for this card's set.
    void later();

    M8TextField *field() const { return m_field; }
    M8PrimaryButton *saveButton() const { return m_save; }
    M8GhostButton *laterButton() const { return m_later; }

    void refresh();

private:
    BackupCardPanel &m_panel;
    QString m_draft;
    M8TextField *m_field;
    M8PrimaryButton *m_save;
    M8GhostButton *m_later;
};

} // namespace quillo
