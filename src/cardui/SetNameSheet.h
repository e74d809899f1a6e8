#pragma once

#include "cardui/SetSheetDialog.h"

namespace quillo {

class M8GhostButton;
class M8PrimaryButton;
class M8TextField;

// Asks for one name: of a new set, a new subset or the new name of a set. The field starts with
// `initial` and holds the focus; the confirm button (also Return) hands over the name trimmed
// of white space and line breaks, and stays disabled, drawn at 40 %, while that is empty.
// "Cancel" (also Escape) cancels. The owner closes the sheet. GUI thread.
class SetNameSheet : public SetSheetDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static inline const QString kPlaceholder = QStringLiteral("Hip Hop");
    static inline const QString kNote =
        QStringLiteral("A set holds references to files — they stay where they are.");

    SetNameSheet(const QString &title, const QString &initial, const QString &action,
                 QWidget *parent = nullptr);

    // `name` without white space and line breaks at either end.
    static QString trimmed(const QString &name);

    QString title() const;
    // The owner's title now; the field keeps what it holds.
    void setTitle(const QString &title);
    QString name() const;
    M8TextField *field() const { return m_field; }
    M8PrimaryButton *confirmButton() const { return m_confirm; }
    M8GhostButton *cancelButtonWidget() const { return m_cancelButton; }

Q_SIGNALS:
    // Confirmed with a trimmed name that is not empty.
    void nameChosen(const QString &name);
    void cancelled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();
    void sync();

    M8TextField *m_field;
    M8GhostButton *m_cancelButton;
    M8PrimaryButton *m_confirm;
};

} // namespace quillo
