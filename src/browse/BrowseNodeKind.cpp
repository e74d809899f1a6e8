/*
 * Classifies a node from its directory flag and name alone, trying the tests in a fixed order, so
 * each node gets exactly one kind.
 */
#include "browse/BrowseNodeKind.h"

#include "chip/ChipFileNames.h"
#include "chip/ChipTuneService.h"

namespace quillo::BrowseNodeKind {

QString lowerExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 begins a hidden name, not an extension: ".wav" gives an empty string,
    // "kick.WAV" gives "wav".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toLower();
}

Kind of(const FileNode &node)
{
    if (node.isDirectory)
        return Kind::folder;
    if (archiveExtensions().contains(lowerExtension(node.name)))
        return Kind::archive;
    if (ChipTuneService::moduleFormat(node.name))
        return Kind::module;
    return Kind::file;
}

bool isContainer(const FileNode &node)
{
    return of(node) != Kind::file;
}

bool isAudioFile(const FileNode &node)
{
    return !node.isDirectory && audioFileExtensions().contains(lowerExtension(node.name));
}

bool isChipTune(const FileNode &node)
{
    if (node.isDirectory)
        return false;
    return ChipTuneService::moduleFormat(node.name) || lowerExtension(node.name) == u"sid" ||
           ChipTuneService::isTFMXName(node.name);
}

} // namespace quillo::BrowseNodeKind
