/*
 * Stands in for the editor that a transport reports to: the transport reads and writes through the
 * interface, while a test sets and checks the same fields directly. Only the interface's setter
 * counts render starts, so a test can change the rendering flag without touching the count.
 */
#pragma once

#include "audio/SampleEditorTransport.h"

#include <map>
#include <optional>
#include <utility>

namespace quillo::test {

// The editor's side of a transport, as plain fields the test sets and reads.
class FakeTransportHost final : public SampleEditorTransportHost
{
public:
    bool isRendering() const override { return rendering; }
    void setIsRendering(bool value) override
    {
        rendering = value;
        if (value)
            ++renderStarts;
    }
    std::optional<QString> renderError() const override { return error; }
    void setRenderError(std::optional<QString> message) override { error = std::move(message); }
    std::optional<std::pair<double, double>> sliceSpan(int index) const override
    {
        // An index without an entry gives no span, which is how a test plays a missing slice. The
        // pair is a start and a length in seconds.
        const auto found = slices.find(index);
        if (found == slices.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<double> resumePosition() const override { return resume; }
    void setPlayingSlice(std::optional<int> index) override { playingSlice = index; }
    RenderProgressFeed &renderFeed() override { return feed; }

    bool rendering = false;
    int renderStarts = 0;
    std::optional<QString> error;
    std::map<int, std::pair<double, double>> slices;
    std::optional<double> resume;
    // Starts at -1, which neither a slice nor "none" uses, so a test can tell an untouched field
    // from one set to no slice.
    std::optional<int> playingSlice = -1;
    RenderProgressFeed feed;
};

} // namespace quillo::test
