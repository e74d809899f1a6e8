/*
 * Asks before a set is deleted, with a title and a sentence worked out from the set and everything
 * nested in it. The text functions are static and depend only on the set passed in, so the
 * constructor and setSet() build the same wording. Nothing is deleted here: the two buttons only
 * emit signals.
 */
#include "browse/ui/SetDeleteSheet.h"

#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/WrappedText.h"
#include "edits/ui/staging/StagingSheetFrame.h"

#include <QBoxLayout>

namespace quillo {

namespace {

// Every count but 1 takes an "s": "0 references", "1 reference", "2 references".
QString counted(int count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Adds to `counts` without resetting it, which lets the recursion share one total. A set with 3
// items and two childless children holding 2 and 0 items gives 5 references and 2 subsets. The set
// itself is not counted as a subset, and a file listed in two sets counts twice.
void addSubtree(const SampleSet &set, SetDeleteSheet::Counts &counts)
{
    counts.references += int(set.items.size());
    counts.subsets += int(set.children.size());
    for (const SampleSet &child : set.children)
        addSubtree(child, counts);
}

} // namespace

SetDeleteSheet::Counts SetDeleteSheet::subtreeCounts(const std::optional<SampleSet> &set)
{
    Counts counts;
    if (set)
        addSubtree(*set, counts);
    return counts;
}

// The upper-casing covers the fallback words as well as the name.
QString SetDeleteSheet::title(const std::optional<SampleSet> &set)
{
    return QStringLiteral("DELETE ") + (set ? set->name : QStringLiteral("the set")).toUpper() +
           u'?';
}

// The subset part is left out at zero: "Its 5 references go." but "Its 5 references and 2 subsets
// go."
QString SetDeleteSheet::body(const std::optional<SampleSet> &set)
{
    const Counts counts = subtreeCounts(set);
    QString text = QStringLiteral("Its ") + counted(counts.references, QStringLiteral("reference"));
    if (counts.subsets >= 1)
        text += QStringLiteral(" and ") + counted(counts.subsets, QStringLiteral("subset"));
    return text + QStringLiteral(" go. The files stay where they are.");
}

SetDeleteSheet::SetDeleteSheet(const std::optional<SampleSet> &set, QWidget *parent)
    : SetSheetDialog(QStringLiteral("Delete Set"), kWidth, parent),
      m_cancelButton(new M8GhostButton(QStringLiteral("Cancel"), {}, M8ButtonSize::md)),
      m_delete(new M8DangerButton(QStringLiteral("Delete Set"), {}, M8ButtonSize::md))
{
    using Frame = StagingSheetFrame;
    bodyLayout()->setSpacing(8);
    m_title = new WrappedText(title(set), {Frame::themed(M8Theme::TextRole::body, QFont::Bold),
                                           [] { return Frame::ink(&M8Theme::Palette::ink0); }});
    m_body = new WrappedText(body(set), {Frame::themed(M8Theme::TextRole::small, QFont::Normal),
                                         [] { return Frame::ink(&M8Theme::Palette::ink1); }});
    bodyLayout()->addWidget(m_title);
    bodyLayout()->addWidget(m_body);

    footerLayout()->addWidget(m_cancelButton);
    footerLayout()->addStretch(1);
    footerLayout()->addWidget(m_delete);
    setCancelButton(m_cancelButton);
    connect(m_cancelButton, &M8GhostButton::clicked, this, &SetDeleteSheet::cancelled);
    connect(m_delete, &M8DangerButton::clicked, this, &SetDeleteSheet::deleteChosen);
}

// Both texts are built again, since a rename alters the title and an edit anywhere below alters
// the counts.
void SetDeleteSheet::setSet(const std::optional<SampleSet> &set)
{
    m_title->setText(title(set));
    m_body->setText(body(set));
}

QString SetDeleteSheet::titleText() const
{
    return m_title->text();
}

QString SetDeleteSheet::bodyText() const
{
    return m_body->text();
}

} // namespace quillo
