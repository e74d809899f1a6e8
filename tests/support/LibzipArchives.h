#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <vector>
#include <zip.h>

namespace quillo::test {

// One member of an archive written by libzip.
struct LibzipMember {
    enum class Kind { file, folder, link };
    QByteArray name;
    QByteArray content; // a file's bytes, or a link's target
    Kind kind = Kind::file;
};

// Writes a new ZIP archive at `path` with libzip, the members in order, names in UTF-8; a link is
// a file marked with the Unix mode of a symbolic link.
inline void writeLibzipArchive(const QString &path, const std::vector<LibzipMember> &members)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(zip, nullptr) << error;
    for (const LibzipMember &member : members) {
        if (member.kind == LibzipMember::Kind::folder) {
            ASSERT_GE(zip_dir_add(zip, member.name.constData(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t *source = zip_source_buffer(zip, member.content.constData(),
                                                 zip_uint64_t(member.content.size()), 0);
        const zip_int64_t index =
            zip_file_add(zip, member.name.constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << member.name.constData();
        if (member.kind == LibzipMember::Kind::link)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (0120777u) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

} // namespace quillo::test
