#pragma once

#include "design/components/M8TextButton.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace quillo {

class M8Label;

// The frame of the set sheets (BROWSE's, and the sample editor's New Set), window-modal on bg0: a
// header band on bg1 with the title's label, a rule, the body (padded 16), a rule and a footer band
// on bg1. Without a title only the body shows, padded 24. The sheet never closes itself: Return
// presses the default button and Escape (or the window's close) the cancel button, each only while
// it is enabled; the owner closes the sheet with done(), and the keys go back to the window
// behind. GUI thread.
class SetSheetDialog : public QDialog
{
public:
    // `width` 0: the body's own width.
    SetSheetDialog(const std::optional<QString> &title, int width, QWidget *parent = nullptr);

    M8Label *titleLabel() const { return m_title; }
    QHBoxLayout *headerLayout() const { return m_header; }
    QVBoxLayout *bodyLayout() const { return m_body; }
    QHBoxLayout *footerLayout() const { return m_footer; }

    M8TextButton *defaultButton() const { return m_default; }
    void setDefaultButton(M8TextButton *button) { m_default = button; }
    M8TextButton *cancelButton() const { return m_cancel; }
    void setCancelButton(M8TextButton *button) { m_cancel = button; }

    // Presses the cancel button; nothing without one.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static void press(M8TextButton *button);

    int m_width;
    M8Label *m_title = nullptr;
    QHBoxLayout *m_header = nullptr;
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_footer = nullptr;
    QPointer<M8TextButton> m_default;
    QPointer<M8TextButton> m_cancel;
};

} // namespace quillo
