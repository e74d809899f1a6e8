/*
 * Holds the question that names the box and announces a new name only when the text differs.
 */
#include "design/components/M8QuestionBox.h"

namespace quillo {

M8QuestionBox::M8QuestionBox(const QString &question, QWidget *parent)
    : QWidget(parent), m_question(question)
{}

void M8QuestionBox::setQuestion(const QString &question)
{
    if (m_question == question)
        return;
    m_question = question;
    accessibleNameChanged();
}

} // namespace quillo
