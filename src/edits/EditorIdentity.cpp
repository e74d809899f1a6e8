/*
 * Decides whether two editor requests concern the same edit, comparing file URLs in standardized
 * form and staging paths by their composed Unicode text.
 */
#include "edits/EditorIdentity.h"

#include "core/PathRules.h"
#include "core/UnicodeText.h"

#include <QDir>

namespace quillo {

namespace {

bool sameText(const QString &a, const QString &b)
{
    // Plain equality spares the conversion in the usual case; otherwise "é" as one code point
    // matches "e" plus a combining accent.
    return a == b || UnicodeText::precomposed(a) == UnicodeText::precomposed(b);
}

using PathRules::standardized;

} // namespace

bool operator==(const MacStagingContext &a, const MacStagingContext &b)
{
    return a.backupSet == b.backupSet && sameText(a.placeholderPath, b.placeholderPath) &&
           sameText(a.defaultTarget, b.defaultTarget) && a.generator == b.generator;
}

bool EditorIdentity::isSameEdit(const EditorIdentity &other) const
{
    return standardized(url) == standardized(other.url) && replacingID == other.replacingID &&
           macContext == other.macContext;
}

} // namespace quillo
