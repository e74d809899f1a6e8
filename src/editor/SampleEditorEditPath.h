#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// The sample editor's one edit path as its parts see it: a change of the recipe (with undo,
// handed on to the transport, the inserts and the autosave) and the status line's error.
// The editor's view model implements it. GUI thread.
class SampleEditorEditPath
{
public:
    virtual ~SampleEditorEditPath() = default;
    virtual void mutateProcessing(const std::function<void(SampleProcessing &)> &change) = 0;
    virtual void setRenderError(std::optional<QString> message) = 0;
};

} // namespace quillo
