/*
 * Turns a saved edit into a JSON object and back, leaving the recipe, signature, date and
 * fingerprint to the shared JSON helpers. Reading checks one key after another and stops at the
 * first bad one by throwing, so a caller gets a whole edit or an exception. Of the keys present,
 * only a fingerprint may fail to decode without ending the read.
 */
#include "samples/SavedSampleEdit.h"

#include "edits/EditJson.h"
#include "samples/RecipeJson.h"

namespace quillo::SavedSampleEditJson {
namespace {

[[noreturn]] void fail(const char *text)
{
    throw RecipeJsonError(text);
}

} // namespace

QJsonObject toJson(const SavedSampleEdit &edit)
{
    QJsonObject object{
        {QStringLiteral("sourcePath"), edit.sourcePath},
        {QStringLiteral("savedAt"), EditJson::dateText(edit.savedAt)},
        {QStringLiteral("processing"), RecipeJson::toJson(edit.processing)},
        {QStringLiteral("timeSignature"), RecipeJson::toJson(edit.timeSignature)},
    };
    if (edit.fingerprint)
        object.insert(QStringLiteral("fingerprint"), EditJson::encode(*edit.fingerprint));
    return object;
}

SavedSampleEdit fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        fail("Expected an object for a saved edit");
    const QJsonObject object = value.toObject();
    SavedSampleEdit edit;
    const QJsonValue source = object.value(QStringLiteral("sourcePath"));
    if (!source.isString())
        fail("Expected a string for key \"sourcePath\"");
    edit.sourcePath = source.toString();
    // The date helper throws its own error type, translated here so that callers see a
    // RecipeJsonError.
    try {
        edit.savedAt = EditJson::parseDate(object.value(QStringLiteral("savedAt")), "savedAt");
    } catch (const EditJson::DecodingError &) {
        fail("Expected a date for key \"savedAt\"");
    }
    const QJsonValue processing = object.value(QStringLiteral("processing"));
    // Tested before decoding so that the error names the absent key.
    if (processing.isUndefined() || processing.isNull())
        fail("No value for required key \"processing\"");
    edit.processing = RecipeJson::sampleProcessingFromJson(processing);
    const QJsonValue signature = object.value(QStringLiteral("timeSignature"));
    if (!signature.isUndefined() && !signature.isNull())
        edit.timeSignature = RecipeJson::timeSignatureFromJson(signature);
    const QJsonValue fingerprint = object.value(QStringLiteral("fingerprint"));
    if (!fingerprint.isUndefined() && !fingerprint.isNull()) {
        try {
            // A value that is not an object throws the decoder's error type, so it lands in the
            // same handler as a failed decode and the rest of the edit is kept.
            if (!fingerprint.isObject())
                throw EditJson::DecodingError("fingerprint");
            edit.fingerprint = EditJson::decodeFingerprint(fingerprint.toObject());
        } catch (const EditJson::DecodingError &) {
            edit.fingerprint.reset();
        }
    }
    return edit;
}

} // namespace quillo::SavedSampleEditJson
