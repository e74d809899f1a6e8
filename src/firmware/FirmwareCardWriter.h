#pragma once

#include "firmware/FirmwareFileSystem.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quillo {

// Puts firmware files onto an M8 card and removes them again, through its file system. Holds
// no state between calls. The copy and removal steps come with the firmware card actions.
class FirmwareCardWriter
{
public:
    explicit FirmwareCardWriter(std::shared_ptr<FirmwareFileSystem> fileSystem);

    FirmwareFileSystem &fileSystem() const { return *m_fileSystem; }

private:
    std::shared_ptr<FirmwareFileSystem> m_fileSystem;
};

// A SHA-256 digest as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

} // namespace quillo
