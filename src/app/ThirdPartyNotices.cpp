/*
 * Keeps a fixed table of components and turns the relative file names in it into URLs of files
 * found on disk. A caller takes the table from components() and the base directory from folder(),
 * then hands both to entries(), which resolves each component through existingFile(). A failed
 * lookup is no error: it comes back as an empty optional or as a name in an entry's missing list.
 * Nothing is cached, so folder() and existingFile() ask the file system again on each call.
 */
#include "app/ThirdPartyNotices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillo::ThirdPartyNotices {

namespace {

// The Debian copyright file of a component, copied by the build into its own folder.
QString debianCopyright(const char *folderName)
{
    return QString::fromLatin1(folderName) + QStringLiteral("/copyright");
}

} // namespace

QStringList Component::files() const
{
    // entries() walks this list to collect missing files, so the order here is the order in which
    // they are reported. A component with a licence file alone gives a list of one.
    QStringList all{licenseFile};
    all += otherFiles;
    // An unset sourceFile adds nothing. The test must come before the dereference, which is
    // undefined on an empty optional.
    if (sourceFile)
        all += *sourceFile;
    return all;
}

// The installed copy is tried first, so a program that has one uses it even on the machine where
// the build tree still exists.
std::optional<QString> folder()
{
    // applicationDirPath() is the directory of the executable and needs the application object to
    // exist. A program in /opt/q/bin looks at /opt/q/bin/../share/quillo/ThirdParty.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillo/ThirdParty");
    // isDir() is false both for a missing path and for a plain file, and either one leads on to
    // the build tree. cleanPath() works on the text alone and folds the "..": the example above
    // becomes /opt/q/share/quillo/ThirdParty.
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    // The macro has to expand to a string literal, because QStringLiteral builds its data at
    // compile time. An empty value means no build folder and is passed over.
    const QString built = QStringLiteral(QUILLO_BUILD_THIRD_PARTY_DIR);
    if (!built.isEmpty() && QFileInfo(built).isDir())
        return built;
    // Callers can pass this empty value straight to entries(), which then reports the files as
    // missing instead of failing.
    return std::nullopt;
}

// The folder name is written out in each row and not derived from the displayed name, since the
// two can differ: "ALSA library" is kept in "alsa-lib" and "FFTW" in "fftw3".
QList<Component> components()
{
    // Each row fills Component in the order of its fields: name, license, note, licenseFile,
    // otherFiles, sourceFile. Two neighbouring strings swapped by mistake would still compile. All
    // rows leave otherFiles empty and sourceFile unset, so files() gives one path for each.
    // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
    // against.
    return {
        {QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
         QStringLiteral("GNU LGPL v3"),
         QStringLiteral("The application framework: windows, controls, settings, network and "
                        "the desktop bus."),
         debianCopyright("qt6"),
         {},
         std::nullopt},
        {QStringLiteral("libzip"),
         QStringLiteral("BSD-3-Clause"),
         QStringLiteral("Writes the ZIP archives of an export."),
         debianCopyright("libzip"),
         {},
         std::nullopt},
        {QStringLiteral("zlib"),
         QStringLiteral("zlib"),
         QStringLiteral("Inflates ZIP archives and gzip files."),
         debianCopyright("zlib"),
         {},
         std::nullopt},
        {QStringLiteral("libopenmpt"),
         QStringLiteral("BSD-3-Clause"),
         QStringLiteral(
             "Describes, renders and plays tracker modules (in the quillo-render helper)."),
         debianCopyright("libopenmpt"),
         {},
         std::nullopt},
        {QStringLiteral("libxmp"),
         QStringLiteral("GNU LGPL v2.1 or later"),
         QStringLiteral("Reads the samples of tracker modules (in the quillo-render helper)."),
         debianCopyright("libxmp"),
         {},
         std::nullopt},
        {QStringLiteral("libsidplayfp"),
         QStringLiteral("GNU GPL v2 or later"),
         QStringLiteral("Renders and plays C64 SID tunes (in the quillo-sid helper alone)."),
         debianCopyright("libsidplayfp"),
         {},
         std::nullopt},
        {QStringLiteral("Lhasa"),
         QStringLiteral("ISC"),
         QStringLiteral("Unpacks LHA and LZH archives (in the quillo-unpack helper)."),
         debianCopyright("lhasa"),
         {},
         std::nullopt},
        {QStringLiteral("ancient"),
         QStringLiteral("BSD-2-Clause"),
         QStringLiteral("Unpacks DMS disk archives (in the quillo-unpack helper)."),
         debianCopyright("ancient"),
         {},
         std::nullopt},
        {QStringLiteral("libsndfile"),
         QStringLiteral("GNU LGPL v2.1 or later"),
         QStringLiteral("Reads and writes audio files."),
         debianCopyright("libsndfile"),
         {},
         std::nullopt},
        {QStringLiteral("RtAudio"),
         QStringLiteral("MIT"),
         QStringLiteral("Plays audio: previews and the completion sound."),
         debianCopyright("rtaudio"),
         {},
         std::nullopt},
        {QStringLiteral("ALSA library"),
         QStringLiteral("GNU LGPL v2.1 or later"),
         QStringLiteral("Reaches the sound devices; its messages go to the log."),
         debianCopyright("alsa-lib"),
         {},
         std::nullopt},
        {QStringLiteral("RtMidi"),
         QStringLiteral("MIT"),
         QStringLiteral("Reads MIDI controllers on the ALSA sequencer."),
         debianCopyright("rtmidi"),
         {},
         std::nullopt},
        {QStringLiteral("libxkbcommon"),
         QStringLiteral("MIT"),
         QStringLiteral("Names the keys of the keyboard layout in shortcuts."),
         debianCopyright("libxkbcommon"),
         {},
         std::nullopt},
        {QStringLiteral("libxcb"),
         QStringLiteral("MIT"),
         QStringLiteral("Talks to the X server for the keyboard layout's key names."),
         debianCopyright("libxcb"),
         {},
         std::nullopt},
        {QStringLiteral("libsamplerate"),
         QStringLiteral("BSD-2-Clause"),
         QStringLiteral("Converts the sample rate of rendered samples to the card's 44.1 kHz."),
         debianCopyright("libsamplerate"),
         {},
         std::nullopt},
        {QStringLiteral("FFTW"),
         QStringLiteral("GNU GPL v2 or later"),
         QStringLiteral("Finds the onsets where a sample is sliced."),
         debianCopyright("fftw3"),
         {},
         std::nullopt},
        {QStringLiteral("lilv"),
         QStringLiteral("ISC"),
         QStringLiteral("Hosts the LV2 plug-in inserts of sample edits."),
         debianCopyright("lilv"),
         {},
         std::nullopt},
        {QStringLiteral("suil"),
         QStringLiteral("ISC"),
         QStringLiteral("Embeds the plug-ins' own interfaces in the plug-in windows."),
         debianCopyright("suil"),
         {},
         std::nullopt},
        {QStringLiteral("libudev (systemd)"),
         QStringLiteral("GNU LGPL v2.1 or later"),
         QStringLiteral("Notices the M8 and sound devices as they come and go."),
         debianCopyright("systemd"),
         {},
         std::nullopt},
        {QStringLiteral("libmount (util-linux)"),
         QStringLiteral("GNU LGPL v2.1 or later"),
         QStringLiteral("Reads the kernel's mount table to find cards."),
         debianCopyright("libmount"),
         {},
         std::nullopt},
        {QStringLiteral("ICU"),
         QStringLiteral("Unicode"),
         QStringLiteral("Folds the case of names when searching."),
         debianCopyright("icu"),
         {},
         std::nullopt},
        {QStringLiteral("rsync"),
         QStringLiteral("GNU GPL v3"),
         QStringLiteral("Copies the card into the backups; runs as its own program."),
         debianCopyright("rsync"),
         {},
         std::nullopt},
        {QStringLiteral("JetBrains Mono"),
         QStringLiteral("OFL 1.1"),
         QStringLiteral("The monospaced interface font."),
         debianCopyright("jetbrains-mono"),
         {},
         std::nullopt},
        {QStringLiteral("Inter"),
         QStringLiteral("OFL 1.1"),
         QStringLiteral("The interface font of the sans type mode."),
         debianCopyright("inter"),
         {},
         std::nullopt},
        {QStringLiteral("sound-theme-freedesktop"),
         QStringLiteral("GPL-2+, CC BY-SA 3.0, CC BY 3.0"),
         QStringLiteral("The completion and failure sounds."),
         debianCopyright("sound-theme-freedesktop"),
         {},
         std::nullopt},
    };
}

// Both arguments are optional so that callers need no checks of their own: a component without a
// source file and a run without a notices folder both end in an empty result.
std::optional<QUrl> existingFile(const std::optional<QString> &relativePath,
                                 const std::optional<QString> &folder)
{
    if (!relativePath || !folder)
        return std::nullopt;
    // A plain join with one slash, so the relative path is expected to start without one.
    const QString path = *folder + u'/' + *relativePath;
    // exists() is true for directories as well as files, and false for a symbolic link whose
    // target is gone.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    // fromLocalFile() takes care of characters such as "#" or "%" in the path, which would change
    // the meaning of an address put together as text.
    return QUrl::fromLocalFile(path);
}

QList<Entry> entries(const QList<Component> &components, const std::optional<QString> &folder)
{
    QList<Entry> result;
    // The result has exactly one entry for each component, even when none of its files are found,
    // so the size is known beforehand.
    result.reserve(components.size());
    for (const Component &component : components) {
        // The component is copied into the entry, which therefore stays valid after the list
        // passed in is gone. An empty sourceURL can mean that no source file is named or that the
        // named one is absent; the missing list tells the two apart.
        Entry entry{component,
                    existingFile(component.licenseFile, folder),
                    existingFile(component.sourceFile, folder),
                    {}};
        // Going through files() covers otherFiles too, which have no URL in the entry and would
        // otherwise go unchecked.
        for (const QString &file : component.files()) {
            if (!existingFile(file, folder))
                entry.missing += file;
        }
        result += entry;
    }
    return result;
}

} // namespace quillo::ThirdPartyNotices
