/*
 * Builds requests for the set sheets and derives from each a text id out of its kind and the
 * fields that kind uses, so equal requests give equal ids.
 */
#include "browse/SetSheetRequest.h"

namespace quillo {

namespace {

QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

SetSheetRequest SetSheetRequest::newSet(std::optional<QUuid> parent, std::optional<QString> adding)
{
    SetSheetRequest request;
    request.kind = Kind::newSet;
    request.parent = parent;
    request.adding = std::move(adding);
    return request;
}

// The braces fill the fields by position (kind, parent, adding, setID), so the order of the
// struct's fields matters here and in the two functions below.
SetSheetRequest SetSheetRequest::rename(const QUuid &id)
{
    return {Kind::rename, std::nullopt, std::nullopt, id};
}

SetSheetRequest SetSheetRequest::remove(const QUuid &id)
{
    return {Kind::remove, std::nullopt, std::nullopt, id};
}

SetSheetRequest SetSheetRequest::stage(const QUuid &id)
{
    return {Kind::stage, std::nullopt, std::nullopt, id};
}

QString SetSheetRequest::id() const
{
    switch (kind) {
    case Kind::newSet:
        // With neither parent nor file the id is "new-top-"; for the file /a/b.wav at the top
        // level it is "new-top-/a/b.wav".
        return QStringLiteral("new-") + (parent ? upperUuid(*parent) : QStringLiteral("top")) +
               QLatin1Char('-') + adding.value_or(QString());
    case Kind::rename:
        return QStringLiteral("rename-") + upperUuid(setID);
    case Kind::remove:
        return QStringLiteral("delete-") + upperUuid(setID);
    case Kind::stage:
        return QStringLiteral("stage-") + upperUuid(setID);
    }
    return {};
}

} // namespace quillo
