/*
 * Builds a row's accessible name from its label and the option selected at that moment, once at
 * the start and again on every selection change.
 */
#include "browse/ui/ChoiceRowName.h"

#include "design/components/M8OptionRow.h"

namespace quillo {

QString ChoiceRowName::of(const M8OptionRow &row, const QString &label)
{
    for (const M8SegmentedOption &option : row.options()) {
        if (option.value != row.selection() || option.label.isEmpty())
            continue;
        // The labels are drawn in capitals; the name reads as words.
        const QString lower = option.label.toLower();
        return label + QStringLiteral(", ") + lower.left(1).toUpper() + lower.mid(1);
    }
    return label;
}

void ChoiceRowName::follow(M8OptionRow &row, const QString &label)
{
    // `label` is copied because the lambda outlives this call; `row` may be a reference because
    // the connection ends with it.
    const auto rename = [&row, label] {
        const QString name = of(row, label);
        if (row.accessibleName() != name)
            row.setAccessibleName(name);
    };
    QObject::connect(&row, &M8OptionRow::selectionChanged, &row, rename);
    rename();
}

} // namespace quillo
