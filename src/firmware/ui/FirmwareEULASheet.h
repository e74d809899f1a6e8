#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace quillo {

class M8GhostButton;
class M8PrimaryButton;

// The firmware licence as a window-modal sheet: the text verbatim, monospaced and selectable,
// in a scroll area between a header and the explanation with "Decline" and "Accept". Each press
// emits one signal; Escape and closing the window decline. The sheet never closes itself: its
// presenter closes it once the request is gone. GUI thread.
class FirmwareEULASheet : public QDialog
{
    Q_OBJECT

public:
    static inline const QString kHeader = QStringLiteral("DIRTYWAVE M8 FIRMWARE \u00B7 EULA");
    static inline const QString kExplanation = QStringLiteral(
        "Quillo downloads the firmware from Dirtywave's GitHub for you and copies it to your "
        "M8's card. The firmware is Dirtywave's; this agreement is between you and Dirtywave.");

    explicit FirmwareEULASheet(const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *licence() const { return m_licence; }
    M8GhostButton *declineButton() const { return m_decline; }
    M8PrimaryButton *acceptButton() const { return m_accept; }

    // Escape and the window's close button: declines, stays open.
    void reject() override;

Q_SIGNALS:
    void accepted();
    void declined();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPlainTextEdit *m_licence;
    M8GhostButton *m_decline;
    M8PrimaryButton *m_accept;
};

} // namespace quillo
