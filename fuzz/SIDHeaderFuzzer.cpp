// Hostile SID tune files: the header reader returns facts within their ranges or throws its one
// failure; it never reads outside the input (the sanitizers watch).

#include "chip/SIDTune.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillo;
using quillo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const SIDTune tune = SIDTune::fromFile(QByteArrayView(data, qsizetype(size)));
        check(size >= 120 && size <= std::size_t(SIDTune::kMaximumFileSize), "file size");
        check(tune.version >= 1 && tune.version <= 4, "version");
        check(tune.songs >= 1 && tune.songs <= 256, "songs");
        check(tune.startSong >= 1 && tune.startSong <= tune.songs, "start song");
        check(tune.chips >= 1 && tune.chips <= std::max(1, tune.version - 1), "chips");
        check(tune.version >= 2 || !tune.model, "model of a version 1 header");
        for (const QString *text : {&tune.name, &tune.author, &tune.released})
            check(text->size() <= 32, "text longer than its field");
    } catch (const SIDTune::Invalid &invalid) {
        check(invalid.text() == QStringLiteral("NOT A SID TUNE QUILLO CAN READ"), "failure text");
    } catch (...) {
        check(false, "threw something other than its failure");
    }
    return 0;
}
