#pragma once

#include "firmware/FirmwareRecords.h"
#include "support/TestTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zip.h>

namespace quillo::test {

// A release archive as the firmware repository serves it, written by libzip, with the blob id
// the repository would list for it (worked out here on its own).
struct FirmwareArchive {
    struct Member {
        QByteArray name;
        QByteArray content;
    };

    static QByteArray randomBytes(qsizetype size, quint32 seed)
    {
        QByteArray bytes(size, '\0');
        QRandomGenerator random(seed);
        for (char &byte : bytes)
            byte = static_cast<char>(random.generate());
        return bytes;
    }

    static QString blobId(const QByteArray &content)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash("blob " + QByteArray::number(content.size()) + '\0' + content,
                                     QCryptographicHash::Sha1)
                .toHex());
    }

    // The members stored (not compressed) in a ZIP at `path`; its bytes.
    static QByteArray write(const QString &path, const QList<Member> &members)
    {
        QDir().mkpath(QFileInfo(path).path());
        int error = 0;
        zip_t *zip =
            zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(zip, nullptr) << error;
        if (!zip)
            return {};
        for (const Member &member : members) {
            zip_source_t *source = zip_source_buffer(zip, member.content.constData(),
                                                     zip_uint64_t(member.content.size()), 0);
            const zip_int64_t index = zip_file_add(zip, member.name.constData(), source, 0);
            EXPECT_GE(index, 0) << zip_strerror(zip);
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        EXPECT_EQ(zip_close(zip), 0);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A release of `zip` at `commit` with the licence text and its digest.
    static FirmwareRelease releaseOf(const QByteArray &zip, const QString &commit,
                                     FirmwareVersion version, const QByteArray &eula)
    {
        return {commit,
                version,
                blobId(zip),
                zip.size(),
                QString::fromUtf8(eula),
                QString::fromLatin1(
                    QCryptographicHash::hash(eula, QCryptographicHash::Sha256).toHex())};
    }
};

} // namespace quillo::test
