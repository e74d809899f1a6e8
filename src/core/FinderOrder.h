#pragma once

#include <QCollator>

namespace quillo {

// The order in which the file manager lists names: case-insensitive, runs of digits compared
// by value ("song1", "Song2", "song10"). The C locale's collator ignores numeric mode, so it
// stands in with US English there.
QCollator finderCollator();

} // namespace quillo
