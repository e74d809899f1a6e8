#pragma once

#include <QWidget>

namespace quillo {

class AnimatedValue;
class BrowseSetsModel;
class LineText;
class M8Announcement;
class M8GhostButton;

// The browse tab's short message after an operation on sets or a reveal: the sets panel's toast
// text on a rounded bg2 plate, told to assistive technology as it comes, with "Undo" while the last
// removal from a set can be undone. Hidden while there is no toast. It fades in and out, and a new
// message fades in over the last, with the 0.15 s ease-out (at once while the desktop asks for
// reduced motion). The browse view places it. GUI thread.
class SetToast : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBottomPadding = 16;
    static constexpr double kTracking = 1;

    // `sets` must outlive the toast.
    explicit SetToast(BrowseSetsModel &sets, QWidget *parent = nullptr);

    QString message() const;
    M8GhostButton *undoButton() const { return m_undo; }
    LineText *messageText() const { return m_message; }
    // The toast's opacity (0 hidden, 1 shown) and its message's, eased.
    AnimatedValue &fade() const { return *m_fade; }
    AnimatedValue &messageFade() const { return *m_messageFade; }

Q_SIGNALS:
    // The message or the undo offer came or went; the size may have changed.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    // Applies the fades' values: the opacity effects, and hidden once faded out.
    void showFades();

    BrowseSetsModel &m_sets;
    LineText *m_message;
    M8GhostButton *m_undo;
    M8Announcement *m_told; // the message, told as it comes
    AnimatedValue *m_fade;
    AnimatedValue *m_messageFade;
};

} // namespace quillo
