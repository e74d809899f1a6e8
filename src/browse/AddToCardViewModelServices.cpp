#include "browse/AddToCardViewModel.h"
#include "edits/staging/StagingFolders.h"

// Apart from the model, so that a program which hands the model services of its own links
// without the add service.
namespace quillo {

AddToCardViewModel::Services AddToCardViewModel::Services::standard()
{
    return Services{&MacAddService::scan, &MacAddService::occupiedPaths,
                    &MacAddService::plan, &StagingFolders::cardFolders,
                    &MacAddService::add,  &BackupOperation::availableCapacity};
}

} // namespace quillo
