#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace quillo {

// Reads an Amiga floppy-disk image (old or fast file system) held in memory into its files and
// folders; a disk without a readable file system falls back to the modules the ripper finds in
// it. Stateless; any thread.
namespace AmigaDisk {

// One file or folder of the image.
struct Entry {
    QStringList path; // folder names from the root down, then the entry's own name
    bool isDirectory = false;
    QByteArray contents; // empty for a folder
    bool operator==(const Entry &) const = default;
};

// Why an image could not be read; message() is the text shown to the user.
class Failure : public UserFacingError
{
public:
    static Failure notAnAmigaDiskImage();
    static Failure longFilenameDisk();
    static Failure noFiles();
    static Failure damaged();

    const QString &message() const { return text(); }
    bool operator==(const Failure &other) const { return message() == other.message(); }

private:
    explicit Failure(QString message) : UserFacingError(std::move(message)) {}
};

// Every file and folder of a whole disk image (901,120 or 1,802,240 bytes), parents before their
// contents. Throws Failure; never returns a partial list.
std::vector<Entry> read(QByteArrayView image);

} // namespace AmigaDisk

} // namespace quillo
