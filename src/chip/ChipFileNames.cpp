/*
 * Answers questions about file names alone: which endings mark archives, tracker modules, plain
 * audio and TFMX songs. Each table is a function-local static built from a literal list on its
 * first call, which C++ runs once even when threads race, and is then only read through the
 * reference handed out. isTFMXName lower-cases the name before it looks in its table; the other
 * tables leave that to the caller, because entries match exactly.
 */
#include "chip/ChipFileNames.h"

#include <initializer_list>

namespace quillo {

namespace {

QSet<QString> chipNameSet(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

} // namespace

const QSet<QString> &archiveExtensions()
{
    static const QSet<QString> set = chipNameSet({"zip", "adf", "adz", "dms", "lha", "lzh"});
    return set;
}

const QSet<QString> &moduleExtensions()
{
    static const QSet<QString> set =
        chipNameSet({"mptm", "mod",  "s3m",    "xm",  "it",  "667",  "669",  "amf",  "ams",  "c67",
                     "cba",  "dbm",  "digi",   "dmf", "dsm", "dsym", "dtm",  "etx",  "far",  "fc",
                     "fc13", "fc14", "fmt",    "fst", "ftm", "imf",  "ims",  "ice",  "j2b",  "m15",
                     "mdl",  "med",  "mms",    "mt2", "mtm", "mus",  "nst",  "okt",  "plm",  "psm",
                     "pt36", "ptm",  "puma",   "rtm", "sfx", "sfx2", "smod", "st26", "stk",  "stm",
                     "stx",  "stp",  "symmod", "tcb", "gmc", "gtk",  "gt2",  "ult",  "unic", "wow",
                     "xmf",  "gdm",  "mo3",    "oxm", "umx", "xpk",  "ppm",  "mmcmp"});
    return set;
}

const QSet<QString> &notModuleSuffixes()
{
    static const QSet<QString> set = chipNameSet(
        {"info", "txt",  "doc", "nfo", "diz", "readme", "md",  "rtf", "pdf", "htm", "html",
         "jpg",  "jpeg", "png", "gif", "iff", "ilbm",   "exe", "lha", "lzh", "lzx", "dms"});
    return set;
}

const QSet<QString> &audioFileExtensions()
{
    static const QSet<QString> set =
        chipNameSet({"wav", "aif", "aiff", "mp3", "flac", "ogg", "m4a", "caf"});
    return set;
}

const QSet<QString> &tfmxExtensions()
{
    static const QSet<QString> set = chipNameSet(
        {"tfx", "tfm", "tfmx", "mdat", "hip", "hipc", "hip7", "mcmd", "sog", "soc", "s7g"});
    return set;
}

bool isTFMXName(const QString &fileName)
{
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The last dot decides, so song.v2.TFX counts, and so does a bare .tfx, since a dot at
    // position 0 is accepted.
    if (dot >= 0 && tfmxExtensions().contains(name.mid(dot + 1)))
        return true;
    // The prefix is five characters long, so the size test asks for at least one character of
    // title: mdat.title passes, a bare "mdat." does not.
    return name.startsWith(QLatin1String("mdat.")) && name.size() > 5 &&
           !name.endsWith(QLatin1String(".info"));
}

} // namespace quillo
