/*
 * Turns pending edits into display rows, newest first, and renders a row as one spoken sentence.
 * Kind and origin badge are derived from each entry while the rows are built, so later code reads
 * them from the row without going back to the entry. The kind's text table serves conversion in
 * both directions and also feeds the hash. A separate comparison orders sample folders with one
 * pinned to the front.
 */
#include "edits/PendingEditRow.h"

#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "core/RawValue.h"

#include <QCollator>
#include <QFileInfo>
#include <QHashFunctions>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>

namespace quillo {

namespace {

constexpr std::array<RawValueEntry<PendingEditRow::Kind>, 4> kKinds{{
    {PendingEditRow::Kind::trim, "TRIM"},
    {PendingEditRow::Kind::edit, "EDIT"},
    {PendingEditRow::Kind::slice, "SLICE"},
    {PendingEditRow::Kind::add, "ADD"},
}};

QString lastComponent(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the whole text is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The order of the tests decides: a plain add wins over everything, and the file name wins over
// the parameters. "/Samples/Break_Slice03.wav" with ProcessParameters is therefore a slice, not an
// edit. Folder names do not count, so "/Samples/my_slices/kick.wav" is not a slice by name.
PendingEditRow::Kind kindOf(const EditEntry &entry)
{
    if (entry.sourceOrigin && entry.sourceOrigin->isPlainAdd)
        return PendingEditRow::Kind::add;
    if (lastComponent(entry.targetRelativePath).toLower().contains(QLatin1String("_slice")))
        return PendingEditRow::Kind::slice;
    if (std::holds_alternative<ProcessParameters>(entry.parameters))
        return PendingEditRow::Kind::edit;
    return PendingEditRow::Kind::trim;
}

// The archive format named by the extension of the file an archive entry came from.
QString archiveLabel(const QString &sourcePath)
{
    const QString name = lastComponent(sourcePath);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (extension == QLatin1String("zip"))
        return QStringLiteral("ZIP");
    if (extension == QLatin1String("lha") || extension == QLatin1String("lzh"))
        return QStringLiteral("LHA");
    if (extension == QLatin1String("dms"))
        return QStringLiteral("DMS");
    // Every other extension, and a name without one, falls through to this label.
    return QStringLiteral("ADF");
}

QString badgeOf(const std::optional<SourceOrigin> &origin)
{
    // An entry without an origin gets this badge too; such a row has no macPath, so the spoken
    // text leaves the badge out.
    if (!origin || !origin->generator)
        return QStringLiteral("FROM FOLDER");
    switch (origin->generator->kind) {
    case GeneratorInfo::Kind::moduleRender:
    case GeneratorInfo::Kind::moduleSample:
        return QStringLiteral("FROM MODULE");
    case GeneratorInfo::Kind::sidRender:
        return QStringLiteral("FROM SID");
    case GeneratorInfo::Kind::tfmxRender:
        return QStringLiteral("FROM TFMX");
    // Archives leave the switch because their badge also depends on the source file's extension:
    // "disk.lzh" gives "FROM LHA".
    case GeneratorInfo::Kind::archiveFile:
        break;
    }
    return QStringLiteral("FROM ") + archiveLabel(origin->generator->sourcePath);
}

} // namespace

QList<PendingEditRow> PendingEditRow::makeRows(const QList<EditEntry> &entries)
{
    // Sorting pointers avoids moving whole entries; they stay valid because `entries` is not
    // changed during the call.
    QList<const EditEntry *> ordered;
    ordered.reserve(entries.size());
    for (const EditEntry &entry : entries)
        ordered.append(&entry);
    // The stable sort keeps entries with equal creation times in their incoming order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const EditEntry *a, const EditEntry *b) {
        return a->createdAt > b->createdAt;
    });
    QList<PendingEditRow> rows;
    rows.reserve(ordered.size());
    for (const EditEntry *entry : std::as_const(ordered)) {
        // The values are matched to the row's fields by position, so this order must follow the
        // declaration in the struct.
        rows.append(PendingEditRow{
            entry->id,
            entry->targetRelativePath,
            entry->sourceRelativePath,
            entry->sourceVersionFolder,
            kindOf(*entry),
            entry->createdAt,
            entry->applyError,
            entry->stagedFileName,
            entry->sourceOrigin ? std::optional<QString>(entry->sourceOrigin->macPath)
                                : std::nullopt,
            badgeOf(entry->sourceOrigin),
        });
    }
    return rows;
}

QString spokenPendingEdit(const PendingEditRow &row, const std::optional<QString> &stagedURL)
{
    QStringList parts{rawValue(row.kind) + u' ' + row.target};
    if (row.macPath)
        parts << QStringLiteral("from ") + *row.macPath << row.originBadge.toUpper();
    else
        parts << QStringLiteral("from ") + row.source + QStringLiteral(" \u00B7 ") +
                     row.versionFolder;
    // A failure replaces the staging time, so the sentence holds one or the other.
    parts << (row.failure ? QStringLiteral("failed: ") + *row.failure
                          : QStringLiteral("staged ") + abbreviatedDateTimeText(row.createdAt));
    // The staged name comes first because its format can differ from the target's; "kick.wav" is
    // spoken as "WAV".
    const QString named = row.stagedFileName.isEmpty() ? row.target : row.stagedFileName;
    const QString format = QFileInfo(named).suffix().toUpper();
    if (!format.isEmpty())
        parts << format;
    // The disk is consulted on each call. No URL, a missing file and a folder all give the
    // "missing" text.
    const QFileInfo staged(stagedURL.value_or(QString()));
    parts << (stagedURL && staged.isFile() ? fileSizeText(staged.size())
                                           : QStringLiteral("staged file missing"));
    // Dropping empty parts prevents two separators in a row.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

QString rawValue(PendingEditRow::Kind kind)
{
    return rawValueIn(kKinds, kind);
}

std::optional<PendingEditRow::Kind> pendingEditKind(const QString &raw)
{
    return fromRawValueIn(kKinds, raw);
}

size_t qHash(PendingEditRow::Kind kind, size_t seed)
{
    // Hashing the text rather than the enumerator's number keeps the result independent of the
    // order of the enumerators.
    return qHash(rawValue(kind), seed);
}

bool sampleFolderPrecedes(const QString &a, const QString &b, const QString &pinned)
{
    // When both names are the pinned one, neither branch returns true, so a folder never precedes
    // itself, as a sort's comparison requires.
    if (a == pinned && b != pinned)
        return true;
    if (b == pinned)
        return false;
    // The default locale sets the order, and names that differ only in case, such as "Kicks" and
    // "kicks", count as equal.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b) < 0;
}

} // namespace quillo
