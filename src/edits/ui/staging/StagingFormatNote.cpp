/*
 * Builds a one-line text whose font and colour are functions that ask the current theme on each
 * call.
 */
#include "edits/ui/staging/StagingFormatNote.h"

#include "design/Theme.h"

namespace quillo {

StagingFormatNote::StagingFormatNote(QWidget *parent)
    : LineText(kText,
               {[] { return Theme::current().m8Typography().monoFont(10, QFont::DemiBold); },
                [] { return Theme::current().m8Palette().ink1; }},
               parent)
{}

} // namespace quillo
