#include "firmware/FirmwareCardWriter.h"

#include <QCryptographicHash>

namespace quillo {

FirmwareCardWriter::FirmwareCardWriter(std::shared_ptr<FirmwareFileSystem> fileSystem)
    : m_fileSystem(std::move(fileSystem))
{}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace quillo
