#pragma once

#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "core/BrowseFileService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

namespace quillo {

// The browse tab's search of a file tree: the query's terms, which files and folders match
// them, the kind filter and the scope, and the order and limit of the hits. Pure functions
// over the tree as the reader holds it; any thread (the session runs the matching on a
// worker).
namespace BrowseSearch {

// The kind filter (`history` never reaches the tree search), and one hit: the node found and
// the names of the folders from the top of the searched tree down to the one holding it.
using Filter = BrowseSearchFilter;
using Hit = BrowseSearchHit;

struct Result {
    QList<Hit> hits;
    // More hits matched than kResultLimit.
    bool truncated = false;
};

constexpr qsizetype kResultLimit = 500;

// Whether a file is a sample that no song or instrument uses.
using UnusedTest = std::function<bool(const FileNode &file)>;

// The words of a query: split at every white-space character and at "/", empty pieces dropped.
QStringList searchTokens(const QString &query);

// The words folded as names are compared (UnicodeText::folded).
QStringList searchTerms(const QString &query);

// Whether the list shows search hits: any filter but `all`, or a query with more than white
// space in it.
bool isSearching(Filter filter, const QString &query);

// Unused: a file inside the version at `versionPath` whose card path the index has no user for.
// Holds its own copy of the index.
UnusedTest unusedTest(const QString &versionPath, const BrowseFileService::SampleUsageIndex &index);

// The nodes of `roots` (and of every subtree below, opened archives included) whose own name or
// whose folders' names hold every term of `query`, inside `scopePath` ("" for the whole tree),
// of the kind `filter` admits (`unused` admits nothing without a test). Hits whose own name
// holds every term come first, then folders before files, then by name and by folder in
// listing order; at most kResultLimit of them. Nothing for no terms under `all`, or once
// `stop` fires.
Result matchSearchTree(const QList<FileNode> &roots, const QString &query, Filter filter,
                       const UnusedTest &unused, const QString &scopePath,
                       std::stop_token stop = {});

// The folders named by `relativeFolder`'s components from `roots` down: at each level the first
// folder of that exact name. Nothing when one is missing; empty for "".
std::optional<QList<FileNode>> folderChain(const QList<FileNode> &roots,
                                           const QString &relativeFolder);

} // namespace BrowseSearch

} // namespace quillo
