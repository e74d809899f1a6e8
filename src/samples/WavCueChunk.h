#pragma once

#include "core/UserFacingError.h"
#include "samples/dsp/WavChunkRecords.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// Reads the loop, markers, tempo and format summary of a WAV file, and replaces its "cue " and
// "smpl" chunks while every other chunk stays as it was: appended in place when that is safe,
// else through a temporary file beside it that replaces the file at once. A failed write leaves
// the file as it was. Each call opens and closes its own handles; any thread.
namespace quillo::WavCueChunk {

inline constexpr std::size_t kMaximumCuePoints = 128;

class Error : public UserFacingError
{
public:
    enum class Kind { malformed, tooManyPoints, tooLarge };

    static Error malformed(const QString &detail);
    static Error tooManyPoints(std::size_t count);
    static Error tooLarge();

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    std::size_t count() const { return m_count; }

private:
    Error(Kind kind, QString text);

    Kind m_kind;
    QString m_detail;
    std::size_t m_count = 0;
};

// Failures of the file operations themselves are thrown as std::system_error.
std::optional<FileLoop> readLoop(const QString &path);
FormatInfo readFormat(const QString &path);
Markers readMarkers(const QString &path);
// Replaces the "cue " and "smpl" chunks: one cue point per distinct position (at most 128), a
// sampler loop when `sampler` is given with at least one frame. Positions fit 32 bits.
void writeChunks(std::vector<std::uint64_t> cuePoints, const std::optional<SamplerInfo> &sampler,
                 const QString &path);

} // namespace quillo::WavCueChunk
