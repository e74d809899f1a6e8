#pragma once

#include <QString>

namespace quillo {

class M8OptionRow;

// A row of options of the browse screens named by what it chooses and the choice in force
// ("Sort by, Name"), so a screen reader that reaches the row as one stop hears both. GUI thread.
namespace ChoiceRowName {

// Names `row` (its options set) `label`, a comma and its selected option's label in sentence
// case, and keeps the name following the selection; `label` alone while nothing is selected.
void follow(M8OptionRow &row, const QString &label);

// `label` and the selected option of `row`, as follow() names it.
QString of(const M8OptionRow &row, const QString &label);

} // namespace ChoiceRowName

} // namespace quillo
