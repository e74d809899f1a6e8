#include "platform/DecodedSound.h"

#include <QFile>

#include <memory>
#include <sndfile.h>

namespace quillo {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE *file) const { sf_close(file); }
};

std::optional<DecodedSound> failure(QString *whyNot, const QString &text)
{
    if (whyNot)
        *whyNot = text;
    return std::nullopt;
}

} // namespace

std::optional<DecodedSound> DecodedSound::read(const QString &path, QString *whyNot)
{
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndFileCloser> file(
        sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file)
        return failure(whyNot, QStringLiteral("%1: %2").arg(
                                   path, QString::fromLocal8Bit(sf_strerror(nullptr))));
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0)
        return failure(whyNot, QStringLiteral("%1: no audio").arg(path));

    DecodedSound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file.get(), sound.samples.data(), info.frames);
    if (read <= 0)
        return failure(whyNot, QStringLiteral("%1: %2").arg(
                                   path, QString::fromLocal8Bit(sf_strerror(file.get()))));
    sound.samples.resize(static_cast<size_t>(read) * static_cast<size_t>(info.channels));
    return sound;
}

} // namespace quillo
