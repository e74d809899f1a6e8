#pragma once

#include "firmware/FirmwareCatalog.h"
#include "firmware/FirmwareSide.h"
#include "firmware/NetworkFirmwareTransport.h"
#include "support/FirmwareArchive.h"
#include "support/LoopbackHttpServer.h"

#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace quillo::test {

// The maker's firmware repository on a loopback TLS server: release 6.7.0 on "main" with both
// models' files, its licence and an extra, served as the real one is, and the network
// transport that trusts the server's certificate. Requests for the archive go to `archive`
// (a whole answer unless replaced). Lives on the GUI thread.
class FirmwareRepository
{
public:
    static inline const QByteArray kCommit = "1a2b3c4d5e6f708192a3b4c5d6e7f80912345678";
    static inline const QByteArray kRepo = "/repos/Dirtywave/M8Firmware";
    static inline const QByteArray kRaw = "/Dirtywave/M8Firmware/" + kCommit;
    static inline const QByteArray kEula = "Dirtywave M8 firmware licence";
    static inline const QString kBinName = QStringLiteral("M8_V6_7_0_MODEL02.bin");

    QTemporaryDir folder;
    LoopbackHttpServer server{folder.path()};
    QByteArray bin = FirmwareArchive::randomBytes(2 * 1024 * 1024 + 3, 7);
    QByteArray zip = FirmwareArchive::write(
        folder.filePath(QStringLiteral("M8Firmware.zip")),
        {{"Firmware/Model01/M8_V6_7_0_MODEL01.bin", FirmwareArchive::randomBytes(1000, 1)},
         {"Firmware/Model02/" + kBinName.toLatin1(), bin},
         {"EULA.txt", kEula},
         {"Docs/notes.txt", "extras"}});
    // Answers a request for the archive on its socket.
    std::function<void(QTcpSocket *)> archive = [this](QTcpSocket *socket) {
        socket->write(LoopbackHttpServer::response(200, zip));
    };

    FirmwareRepository()
    {
        const QHash<QByteArray, QByteArray> answers{
            {kRepo + "/commits/main", LoopbackHttpServer::response(200, kCommit, {"ETag: \"t\""})},
            {kRaw + "/changelog.txt",
             LoopbackHttpServer::response(200, "2025-01-02 - Version 6.7.0 - Title\nolder\n")},
            {kRepo + "/contents/M8Firmware.zip?ref=" + kCommit,
             LoopbackHttpServer::response(200, R"({"type":"file","name":"M8Firmware.zip","sha":")" +
                                                   FirmwareArchive::blobId(zip).toLatin1() +
                                                   R"(","size":)" + QByteArray::number(zip.size()) +
                                                   "}")},
            {kRaw + "/EULA.txt", LoopbackHttpServer::response(200, kEula)},
        };
        server.respond = [this, answers](const LoopbackHttpServer::Request &request,
                                         QTcpSocket *socket) {
            if (request.path() == kRaw + "/M8Firmware.zip")
                archive(socket);
            else
                socket->write(answers.value(request.path(), LoopbackHttpServer::response(404)));
        };
    }

    std::shared_ptr<FirmwareTransport> transport() const
    {
        return std::make_shared<NetworkFirmwareTransport>(
            QStringLiteral("1"), NetworkFirmwareTransport::kTransferTimeout,
            server.certificatePem());
    }
    FirmwareEndpoints endpoints() const { return {server.url(), server.url()}; }
};

} // namespace quillo::test
