#pragma once

#include "browse/BrowseTypes.h"
#include "browse/MacAddService.h"

#include <QList>
#include <QStringList>
#include <QUuid>

namespace quillo {

// Asks for one add-to-card sheet: the files and folders chosen in a folder of this computer
// shown under a card's backup set. Each request opens a sheet of its own.
struct AddToCardRequest {
    QUuid id;
    QStringList urls;
    BrowseMacSelection selection;
    // Archives among the chosen files, unpacked; the only part that may change after the
    // request is made.
    QList<MacAddService::Unpacked> unpacked;
};

} // namespace quillo
