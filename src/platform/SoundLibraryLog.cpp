/*
 * Installs an ALSA error handler that formats each message and logs it to lcSoundLibrary in place
 * of ALSA's default printing.
 */
#include "platform/SoundLibraryLog.h"

#include "platform/Log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quillo {

namespace {

void alsaMessage(const char *file, int line, const char *function, int error, const char *format,
                 ...)
{
    // vsnprintf cuts a longer message to 1023 bytes and still ends it with a NUL.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    QString message = QString::fromLocal8Bit(text).trimmed();
    // A zero code means that the message carries no error; otherwise its text follows after a
    // colon.
    if (error != 0)
        message += QStringLiteral(": ") + QString::fromLocal8Bit(snd_strerror(error));
    // The last arg() call fills %3 and %4 in one pass, so a "%4" inside the function name stays as
    // text.
    qCDebug(lcSoundLibrary).noquote() << QStringLiteral("ALSA lib %1:%2:(%3) %4")
                                             .arg(QString::fromLocal8Bit(file))
                                             .arg(line)
                                             .arg(QString::fromLocal8Bit(function), message);
}

} // namespace

void routeSoundLibraryMessages()
{
    static std::once_flag routed;
    std::call_once(routed, [] { snd_lib_error_set_handler(&alsaMessage); });
}

} // namespace quillo
