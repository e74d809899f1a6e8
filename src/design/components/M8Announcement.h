#pragma once

#include "design/M8Accessible.h"

#include <QBoxLayout>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillo {

// A block whose appearance assistive technology announces once, with its words: the outcome of a
// run. It reads as a notification named by its text; its children stay reachable. One rule: an
// outcome is news until it has shown once. Its outcome is its key where it has one (an outcome
// kept by its model and shown again by another announcement, its screen made anew as its tab
// comes back: told once by any of them), else what it shows since it was shown anew by itself or
// given another text. Shown again with its window or page (a tab come back to, a sheet closed),
// a told outcome is a group with the same name, whose appearance is not told. One that a caller
// knows is read otherwise (the focus on its heading) is made unannounced. GUI thread.
class M8Announcement : public QWidget, public M8Accessible
{
public:
    explicit M8Announcement(const QString &text = {}, QWidget *parent = nullptr);
    ~M8Announcement() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isAnnounced() const { return m_announced; }
    // Before it is first shown: assistive technology hears of a role change only with the show.
    void setAnnounced(bool announced) { m_announced = announced; }

    // The identity of the outcome it shows (its model's, unique in the program), or none: an
    // outcome whose key was told by any announcement is not told again.
    void setOutcomeKey(const QString &key);
    const QString &outcomeKey() const { return m_outcomeKey; }
    // Not told yet: its next appearance tells it.
    bool isNews() const;

    QAccessible::Role accessibleRole() const override
    {
        return isNews() ? QAccessible::Notification : QAccessible::Grouping;
    }
    QString accessibleFallbackName() const override { return m_text; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Whether its outcome has shown (by any announcement of its key).
    bool told() const;

    QString m_text;
    bool m_announced = true;
    QString m_outcomeKey;
    // Its own outcome (without a key) has shown.
    bool m_toldHere = false;
    // It showed as news, and still shows.
    bool m_telling = false;
};

// A line of text (a design text widget with setText) inside an announcement of its own: it shows
// only while it has a text, which is told as it appears, without the focus going to it (an
// error that came up). GUI thread.
template <class Line> class M8AnnouncedLine : public M8Announcement
{
public:
    explicit M8AnnouncedLine(Line *line, QWidget *parent = nullptr)
        : M8Announcement({}, parent), m_line(line)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(line);
        hide();
    }

    Line *line() const { return m_line; }
    // A line told and kept for assistive technology, never drawn (where the screens show none):
    // the announcement shows with its text, its line stays hidden and it takes no room. Before
    // the first showText().
    void setDrawn(bool drawn)
    {
        m_line->setVisible(drawn);
        setMinimumHeight(0);
        setMaximumHeight(drawn ? QWIDGETSIZE_MAX : 0);
    }

    // `text` in the line, shown; none hides it. Named before it shows, so its appearance tells it.
    // Another text where one shows is a line of its own: it is shown anew, which tells it.
    void showText(const std::optional<QString> &text)
    {
        if (text && isVisible() && *text != this->text())
            hide();
        m_line->setText(text.value_or(QString()));
        setText(text.value_or(QString()));
        setVisible(text.has_value());
    }

private:
    Line *m_line;
};

} // namespace quillo
