/*
 * Searches a loaded tree of nodes by name, filter and scope, and turns a relative path into the
 * chain of its folders. matchSearchTree splits and folds the query, lets Walk gather hits as
 * pointers into the caller's tree, then sorts only as many as the limit allows and copies those
 * out. The tree must therefore stay unchanged until it returns. A stop request ends the walk early
 * and yields an empty result.
 */
#include "browse/BrowseSearch.h"

#include "browse/BackupBrowserDetails.h"
#include "browse/BackupBrowserTree.h"
#include "chip/ChipFileNames.h"
#include "core/ListingOrder.h"
#include "core/UnicodeText.h"

#include <algorithm>
#include <vector>

namespace quillo::BrowseSearch {

namespace {

// True for an empty list of terms, so a filter without a query admits names by the filter alone.
bool containsAll(const QString &key, const QStringList &terms)
{
    return std::all_of(terms.cbegin(), terms.cend(),
                       [&](const QString &term) { return key.contains(term); });
}

// The part of a folded name after its last "."; nothing when there is no "." or the only one
// begins the name.
std::optional<QString> extensionOf(const QString &key)
{
    const qsizetype dot = key.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    return key.mid(dot + 1);
}

// A hit as the walk finds it: the node stays in the caller's tree until the hits are chosen.
struct Marked {
    const FileNode *node;
    QString folder;
    bool nameMatch;
    std::size_t found;
};

class Walk
{
public:
    Walk(const QStringList &terms, Filter filter, const UnusedTest &unused,
         const QString &scopePath, std::stop_token stop)
        : m_terms(terms), m_filter(filter), m_unused(unused), m_scopePath(scopePath),
          m_scopePrefix(scopePath + u'/'), m_stop(std::move(stop))
    {}

    // `remaining` holds the terms that no folder above has matched. For the query "drums kick",
    // the folder "drums" leaves "kick" for its contents, so "kick.wav" inside it is a hit although
    // its own name lacks "drums".
    void collect(const QList<FileNode> &nodes, const QString &folder, int depth, bool insideBundles,
                 bool insideRenders, const QStringList &remaining)
    {
        if (m_stop.stop_requested())
            return;
        // Judged by the containing folder, so the scope folder itself is not a hit but its
        // contents are.
        const bool inScope = isInScope(folder);
        for (const FileNode &node : nodes) {
            const QString key = UnicodeText::folded(node.name);
            if (inScope && containsAll(key, remaining) &&
                admits(node, key, depth, insideBundles, insideRenders)) {
                // Equal sizes mean that no folder above used up a term, so the test just passed
                // already covered the whole query. Otherwise the name must hold all terms by
                // itself to count as a name match.
                const bool nameMatch =
                    remaining.size() == m_terms.size() || containsAll(key, m_terms);
                // The size before the push numbers the hits 0, 1, 2 in walk order, which later
                // settles ties.
                m_marked.push_back({&node, folder, nameMatch, m_marked.size()});
            }
            if (!node.children)
                continue;
            const QString below = folder.isEmpty() ? node.name : folder + u'/' + node.name;
            if (!mayHoldScope(below))
                continue;
            // A separate list for each folder, so terms matched by one folder stay open for its
            // siblings.
            QStringList left = remaining;
            left.removeIf([&](const QString &term) { return key.contains(term); });
            // Only folders at the top level set the two flags; a folder named "renders" deeper
            // down changes nothing and its contents inherit the flags from above.
            if (depth == 0)
                collect(*node.children, below, 1, key == u"bundles", key == u"renders", left);
            else
                collect(*node.children, below, depth + 1, insideBundles, insideRenders, left);
        }
    }

    std::vector<Marked> &marked() { return m_marked; }

private:
    bool isInScope(const QString &folder) const
    {
        // The prefix ends in a slash, so the scope "a/b" covers "a/b/c" but not "a/bc".
        return m_scopePath.isEmpty() || folder == m_scopePath || folder.startsWith(m_scopePrefix);
    }

    // Whether anything below `folder` can be inside the scope.
    bool mayHoldScope(const QString &folder) const
    {
        // Folders above the scope must be walked to reach it: for the scope "a/b", "a" is entered
        // and "c" is skipped whole.
        return isInScope(folder) || m_scopePath.startsWith(folder + u'/');
    }

    bool admits(const FileNode &node, const QString &key, int depth, bool insideBundles,
                bool insideRenders) const
    {
        const bool file = !node.isDirectory;
        const auto audio = [&] {
            const std::optional<QString> extension = extensionOf(key);
            return extension && audioFileExtensions().contains(*extension);
        };
        // A name without an extension gives an empty optional, which equals none of the wanted
        // ones.
        const auto extensionIs = [&](QLatin1String wanted) { return extensionOf(key) == wanted; };
        switch (m_filter) {
        case Filter::all:
            return true;
        case Filter::songs:
            return file && extensionIs(QLatin1String("m8s"));
        case Filter::instruments:
            return file && extensionIs(QLatin1String("m8i"));
        case Filter::samples:
            return file && !insideRenders && audio();
        case Filter::themes:
            return file && extensionIs(QLatin1String("m8t"));
        case Filter::scales:
            return file && extensionIs(QLatin1String("m8n"));
        case Filter::bundles:
            // Only the folders directly inside the top-level "bundles" count, not those nested in
            // them.
            return !file && insideBundles && depth == 1;
        case Filter::renders:
            return file && insideRenders && audio();
        case Filter::unused:
            // `m_unused` may be empty, and calling an empty std::function throws, so it is tested
            // first; the call itself comes last, after the cheaper tests.
            return file && !insideRenders && m_unused && audio() && m_unused(node);
        case Filter::other: {
            if (!file || insideBundles)
                return false;
            const std::optional<QString> extension = extensionOf(key);
            return !extension || (!audioFileExtensions().contains(*extension) &&
                                  !m8FileExtensions().contains(*extension));
        }
        case Filter::history:
            return false;
        }
        return false;
    }

    // Held by reference, like the unused test below: the caller's arguments must outlive the walk.
    const QStringList &m_terms;
    Filter m_filter;
    const UnusedTest &m_unused;
    QString m_scopePath;
    QString m_scopePrefix;
    std::stop_token m_stop;
    std::vector<Marked> m_marked;
};

bool isWordBreak(QChar c)
{
    return c.isSpace() || c == u'/';
}

} // namespace

QStringList searchTokens(const QString &query)
{
    QStringList tokens;
    qsizetype start = 0;
    // Runs one step past the end so that the last token is closed as well. In "kick/snare" the
    // break at 4 yields "kick", and the end at 10 yields "snare".
    for (qsizetype at = 0; at <= query.size(); ++at) {
        if (at < query.size() && !isWordBreak(query[at]))
            continue;
        // Skips the empty stretch between two breaks in a row.
        if (at > start)
            tokens.append(query.mid(start, at - start));
        start = at + 1;
    }
    return tokens;
}

QStringList searchTerms(const QString &query)
{
    QStringList terms = searchTokens(query);
    for (QString &term : terms)
        term = UnicodeText::folded(term);
    return terms;
}

bool isSearching(Filter filter, const QString &query)
{
    return filter != Filter::all || !query.trimmed().isEmpty();
}

UnusedTest unusedTest(const QString &versionPath, const BrowseFileService::SampleUsageIndex &index)
{
    // Captures copies of the path and the index, so the test may outlive the arguments it was made
    // from.
    return [versionPath, index](const FileNode &file) {
        return BackupBrowserDetails::isUnreferencedSample(file.url, versionPath, index);
    };
}

Result matchSearchTree(const QList<FileNode> &roots, const QString &query, Filter filter,
                       const UnusedTest &unused, const QString &scopePath, std::stop_token stop)
{
    const QStringList terms = searchTerms(query);
    // Without terms and with Filter::all every node would match; any other filter still gives a
    // list for an empty query.
    if (terms.isEmpty() && filter == Filter::all)
        return {};
    Walk walk(terms, filter, unused, scopePath, stop);
    walk.collect(roots, QString(), 0, false, false, terms);
    // A stopped walk has seen only part of the tree, so its hits are dropped rather than shown as
    // complete.
    if (stop.stop_requested())
        return {};
    std::vector<Marked> &marked = walk.marked();
    const auto kept = static_cast<std::ptrdiff_t>(
        std::min(marked.size(), static_cast<std::size_t>(kResultLimit)));
    // Only the hits that are kept need their order; `found` keeps equal ones as found.
    std::partial_sort(marked.begin(), marked.begin() + kept, marked.end(),
                      [](const Marked &a, const Marked &b) {
                          // A hit whose own name holds the whole query goes before one that needed
                          // its folders' names; then come folders before files, the name and the
                          // folder.
                          if (a.nameMatch != b.nameMatch)
                              return a.nameMatch;
                          if (a.node->isDirectory != b.node->isDirectory)
                              return a.node->isDirectory;
                          if (const int c = ListingOrder::compare(a.node->name, b.node->name))
                              return c < 0;
                          if (const int c = ListingOrder::compare(a.folder, b.folder))
                              return c < 0;
                          return a.found < b.found;
                      });
    Result result;
    result.hits.reserve(kept);
    for (auto it = marked.begin(); it != marked.begin() + kept; ++it)
        result.hits.append(Hit{*it->node, it->folder});
    // Counts what the walk found, not what was kept, so exactly the limit is not truncated.
    result.truncated = marked.size() > static_cast<std::size_t>(kResultLimit);
    return result;
}

std::optional<QList<FileNode>> folderChain(const QList<FileNode> &roots,
                                           const QString &relativeFolder)
{
    QList<FileNode> chain;
    const QList<FileNode> *level = &roots;
    for (const QString &name : relativeFolder.split(u'/', Qt::SkipEmptyParts)) {
        const auto it = std::find_if(level->cbegin(), level->cend(), [&](const FileNode &node) {
            return node.isDirectory && node.name == name;
        });
        // One unknown part voids the whole path, while an empty path gives an empty chain.
        if (it == level->cend())
            return std::nullopt;
        chain.append(*it);
        // Gives `level` a valid list for a folder without loaded children: it may end the path,
        // but a further name below it is not found.
        static const QList<FileNode> none;
        level = it->children ? &*it->children : &none;
    }
    return chain;
}

} // namespace quillo::BrowseSearch
