#pragma once

#include "core/SDCard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillo {

class M8PrimaryButton;

// "Pending Edits": one row per connected card with staged edits (name, count, "APPLY…") and
// one per set whose card is away (name, count, no button). An APPLY… that had its window's focus
// when the rows are made anew hands it to the APPLY… of the same place (the last when there are
// fewer), or, when none is left, to the stop that came after the block. GUI thread.
class PendingApplyBlock : public QWidget
{
public:
    struct Connected {
        SDCard card;
        int count = 0;
        QString name; // the card's name as the user gave it (AppSettings::cardName)
        friend bool operator==(const Connected &, const Connected &) = default;
    };
    struct Disconnected {
        QString name;
        int count = 0;
        friend bool operator==(const Disconnected &, const Disconnected &) = default;
    };

    explicit PendingApplyBlock(std::function<void(const SDCard &)> apply,
                               QWidget *parent = nullptr);

    // Makes the rows anew; nothing when they are the ones shown (a row made anew would move the
    // focus of its APPLY… with no key pressed).
    void setRows(const QList<Connected> &connected, const QList<Disconnected> &disconnected);
    bool isEmpty() const { return m_rows == 0; }

    // "3 EDITS STAGED", and for a set whose card is away " · CONNECT THE M8 TO APPLY" after it.
    static QString countText(int count, bool connected);

    // The rows' texts, top to bottom ("NAME  COUNT TEXT"), and the APPLY buttons.
    QStringList rowTexts() const { return m_texts; }
    QList<M8PrimaryButton *> applyButtons() const { return m_buttons; }

private:
    std::function<void(const SDCard &)> m_apply;
    QVBoxLayout *m_list;
    int m_rows = 0;
    QList<Connected> m_connected;
    QList<Disconnected> m_disconnected;
    QStringList m_texts;
    QList<M8PrimaryButton *> m_buttons;
};

} // namespace quillo
