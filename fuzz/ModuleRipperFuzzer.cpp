// Hostile raw data for the module ripper. Aborts when a module found is not a slice of the input
// in order, lacks its signature, is shorter than the smallest module, or is misnamed.

#include "chip/ModuleRipper.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillo;
using quillo::fuzz::check;

namespace {

bool hasSignature(const QByteArray &module)
{
    const QByteArrayView signature = QByteArrayView(module).sliced(1080, 4);
    for (const char *known : {"M.K.", "M!K!", "FLT4", "4CHN", "6CHN", "8CHN", "FLT8"}) {
        if (signature == QByteArrayView(known))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const std::vector<ModuleRipper::Ripped> found = ModuleRipper::rip(input);
    qsizetype from = 0;
    int number = 0;
    for (const ModuleRipper::Ripped &module : found) {
        ++number;
        // Header, one pattern of four channels, one sample word.
        check(module.contents.size() >= 1084 + 1024 + 2, "module length");
        check(hasSignature(module.contents), "signature");
        const qsizetype start = input.indexOf(module.contents, from);
        check(start >= 0, "a slice of the input, in order");
        from = start + 1;
        check(module.name.endsWith(QStringLiteral(".mod")), "name suffix");
        if (module.name != QStringLiteral("RIPPED %1.mod").arg(number)) {
            check(module.name.size() <= 24, "title length");
            for (QChar c : module.name)
                check(c.unicode() >= 32 && c.unicode() <= 126, "printable title");
        }
    }
    return 0;
}
