#pragma once

#include "design/M8Accessible.h"

#include <QString>
#include <QWidget>

namespace quillo {

// A question or confirmation shown in place (not in a window of its own): assistive technology
// reads it as an alert named by the question, with the texts inside it, as the focus enters it,
// the way it reads a message box. Its children stay reachable. GUI thread.
class M8QuestionBox : public QWidget, public M8Accessible
{
public:
    explicit M8QuestionBox(const QString &question = {}, QWidget *parent = nullptr);

    QString question() const { return m_question; }
    void setQuestion(const QString &question);

    QAccessible::Role accessibleRole() const override { return QAccessible::AlertMessage; }
    QString accessibleFallbackName() const override { return m_question; }

private:
    QString m_question;
};

} // namespace quillo
