#pragma once

#include "edits/EditEntry.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/SampleProcessing.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillo {

// The edit recipe last saved for one source file, with the grid it was made on and the file's
// identity at the time. A plain value; any thread.
struct SavedSampleEdit {
    QString sourcePath; // absolute and standardized; the edit's key
    QDateTime savedAt;
    SampleProcessing processing;
    TimeSignature timeSignature;
    std::optional<FileFingerprint> fingerprint;

    friend bool operator==(const SavedSampleEdit &, const SavedSampleEdit &) = default;
};

namespace SavedSampleEditJson {

// "sourcePath", "savedAt" (whole seconds, UTC), "processing", "timeSignature" and, when
// present, "fingerprint". Throws RecipeJsonError for a number that is not finite.
QJsonObject toJson(const SavedSampleEdit &edit);
// The first three keys are required; a missing or null "timeSignature" is 4/4 and one that
// does not decode fails the whole edit; a "fingerprint" that does not decode is left out.
// Throws RecipeJsonError.
SavedSampleEdit fromJson(const QJsonValue &value);

} // namespace SavedSampleEditJson

} // namespace quillo
