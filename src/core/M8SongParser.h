#pragma once

#include "core/M8SongMetadata.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>
#include <system_error>

namespace quillo {

// Reads the few facts Quillo needs from M8 song (".m8s") and instrument (".m8i") files:
// tempo, used instrument slots and sample references. Stateless; any thread.
//
// Only the bytes that are needed are read (header, tempo and the instrument table), after a
// size check on the open file, so a large file that merely carries the name is never read
// whole. Sample references that could point outside the card (PathRules::rootRelative())
// are dropped with a warning in the log; songMetadata lists them apart.
namespace M8SongParser {

// Why an instrument file could not be read. Has no user-facing text; callers word it.
class InstrumentError : public std::exception
{
public:
    enum class Kind {
        notAnInstrument, // under 10 bytes, or no "M8VERSION" header
        unreadable,      // cannot be read, cut off after the header, or no room for the path
    };

    InstrumentError(Kind kind, QString path);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_path;
    std::string m_what;
};

// The song's metadata; absent when the file cannot be read, is not an M8 file, or is too
// short to hold the whole instrument table.
std::optional<M8SongMetadata> songMetadata(const QString &path);

// The same list as songMetadata(path)->samplePaths, without building the instrument
// records; empty in every failure case. `rejected`, when given, receives the list of
// songMetadata(path)->rejectedSamplePaths.
QStringList samplePaths(const QString &path, QStringList *rejected = nullptr);

// The sample path of an instrument file; absent when the instrument is not a sampler or
// its path field is empty. Throws InstrumentError.
std::optional<QString> readInstrument(const QString &path);

} // namespace M8SongParser

// True when `folder` holds entries "Songs" and "Instruments" that are both folders
// (links followed). Never throws.
bool isM8Root(const QString &folder);

// True when `folder` looks like an M8 card or a version of one: "System/STARTUP.m8s" exists
// under it, else isM8Root(folder). Never throws.
bool looksLikeM8Card(const QString &folder);

// True only when listing `folder` fails for lack of permission; false when it can be
// listed and for every other failure (missing, not a folder …). Never throws.
bool folderAccessDenied(const QString &folder);

// Whether an error is a permission denial (EACCES or EPERM). An exception counts when it
// is a std::system_error (std::filesystem::filesystem_error included) with such a code, or
// when the exception it carries through std::nested_exception does, all the way down.
bool isPermissionDeniedError(const std::error_code &error);
bool isPermissionDeniedError(const std::exception &error);
bool isPermissionDeniedError(const std::exception_ptr &error);

} // namespace quillo
