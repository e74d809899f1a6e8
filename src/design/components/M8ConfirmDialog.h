#pragma once

#include "design/M8Theme.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace quillo {

class M8GhostButton;
class M8PrimaryButton;
class M8TextButton;
class WrappedText;

// A yes-or-no question as a window-modal dialog, 460 wide on bg1: the title in bold, an optional
// message under it, and at the trailing edge a ghost cancel button and a primary confirm button.
// The cancel button and Escape emit cancelled(); the confirm button and Return emit confirmed().
// The dialog never closes itself: the owner hides it from those signals (closing it from the
// window's frame counts as cancelling). It opens with the focus on the cancel button, the first
// of its tab order. Its height follows the wrapped texts. A question may add a third answer
// between the two buttons and a check box under the texts, and may give Return to another of its
// buttons. GUI thread.
class M8ConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 460;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 12;
    static constexpr int kButtonsGap = 4;
    static constexpr int kButtonSpacing = 8;
    static constexpr double kLineSpacing = 2;
    static constexpr double kTitleTracking = 1;

    // The title: the 12 pt role, bold, in the type mode's design.
    static M8Theme::FontChoice titleFontChoice(const M8Theme::Typography &typography);
    // The message: the body font.
    static M8Theme::FontChoice messageFontChoice(const M8Theme::Typography &typography);

    M8ConfirmDialog(const QString &title, const std::optional<QString> &message,
                    const QString &confirmTitle, const QString &cancelTitle,
                    QWidget *parent = nullptr);
    ~M8ConfirmDialog() override;

    QString title() const { return m_title; }
    std::optional<QString> message() const { return m_message; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    M8PrimaryButton *confirmButton() const { return m_confirm; }
    // The title and message blocks (no message block without a message).
    WrappedText *titleText() const { return m_titleText; }
    WrappedText *messageText() const { return m_messageText; }

    // Adds a third answer, a ghost button between the two, which emits alternativeChosen();
    // once, before the dialog is shown.
    M8GhostButton *addAlternative(const QString &title);
    M8GhostButton *alternativeButton() const { return m_alternative; }
    // Adds a check box under the texts; once, before the dialog is shown.
    QCheckBox *addCheckBox(const QString &title);
    QCheckBox *checkBox() const { return m_checkBox; }
    // The button Return answers with: the confirm button unless another is set.
    M8TextButton *defaultButton() const;
    void setDefaultButton(M8TextButton *button);

    // Escape and the window's close button come here: emits cancelled() and stays open.
    void reject() override;

Q_SIGNALS:
    void confirmed();
    void cancelled();
    void alternativeChosen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();

    QString m_title;
    std::optional<QString> m_message;
    WrappedText *m_titleText;
    WrappedText *m_messageText = nullptr;
    M8GhostButton *m_cancel;
    M8PrimaryButton *m_confirm;
    M8GhostButton *m_alternative = nullptr;
    QCheckBox *m_checkBox = nullptr;
    M8TextButton *m_default = nullptr;
    QVBoxLayout *m_stack;
    QHBoxLayout *m_buttons;
};

} // namespace quillo
