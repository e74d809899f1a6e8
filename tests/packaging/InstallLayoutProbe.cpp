// Prints where the program finds the render helper and the licence files, as the app does:
//   render=<path>  notices=<folder>  (empty when nothing is found)
// The layout test copies it into the bin folder of a prefix and runs it from there.

#include "app/ThirdPartyNotices.h"
#include "chip/ChipTuneService.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    const quillo::ChipTuneService service;
    const QString render = service.findHelper(quillo::ChipTuneKind::module).value_or(QString());
    const QString notices = quillo::ThirdPartyNotices::folder().value_or(QString());
    std::printf("render=%s\nnotices=%s\n", qPrintable(render), qPrintable(notices));
    return 0;
}
