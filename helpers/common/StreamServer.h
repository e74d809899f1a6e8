#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The helper side of the live stream: commands arrive as lines on standard input, audio
// leaves as blocks on standard output.
//   more <n> | mute <v,v,...|-> | range <start> <end> <0|1> | seek <epoch> <seconds>
//   song <epoch> <number> | model <epoch> <tune|6581|8580> | mark <n> | quit
// Each block, little-endian: "M8PB", u32 epoch, f64 position (seconds of its first frame;
// -1 in the end block), u32 frames (at most 16384), u32 channels, then frames × channels f32.
// While the source catches up without sound, blocks of 0 frames tell how far it has got: one
// as soon as it starts, then one per second of the song emulated, their position the seconds
// reached. After "mark <n>", one heard block ("M8PH", u32 epoch, u32 n, 12 zero bytes) comes
// just before the first audio that has every mute and chip asked for before the mark.
namespace quillo::helper {

struct StreamRequest {
    enum class Kind { more, mute, range, seek, song, model, mark, quit };
    Kind kind = Kind::quit;
    long long frames = 0;    // more
    std::vector<int> voices; // mute
    double start = 0;        // range
    double end = 0;          // range
    bool loop = false;       // range
    std::uint32_t epoch = 0; // seek, song, model
    double seconds = 0;      // seek
    int number = 0;          // song
    std::string model;       // model
    std::uint32_t mark = 0;  // mark
};

// One command line without its line feed; nothing when it is not one.
std::optional<StreamRequest> parseStreamRequest(std::string_view line);

// What a helper plays. Frames are at the stream's rate; the position starts at 0.
class StreamSource
{
public:
    virtual ~StreamSource() = default;
    virtual int channels() const = 0;
    // Goes to `seconds`; returns the position reached.
    virtual double seek(double seconds) = 0;
    // Starts song `number` (from 1) at its beginning; false when there is no such song. The
    // server then seeks the window's start.
    virtual bool selectSong(int number) = 0;
    virtual void selectModel(const std::string &) {}
    virtual void setMuted(const std::vector<int> &voices) = 0;
    // Whether the audio last rendered has every mute and chip asked for so far.
    virtual bool changeHeard() const { return true; }
    // Writes up to `frames` interleaved frames into `into`; 0 once the song has ended.
    virtual long render(float *into, long frames) = 0;

    // A source that reaches a seek, a song or a chip by emulating may do it in steps, so that
    // the server reads the commands that come meanwhile and a newer one replaces the change
    // still on its way. While it catches up, audio waits; other work (say, the exact form of a
    // change already heard) is done when nothing else is asked.
    virtual bool catchingUp() const { return false; }
    // Seconds of the song emulated so far while catching up.
    virtual double reached() const { return 0; }
    virtual bool hasWork() const { return catchingUp(); }
    // One short step of that work.
    virtual void work() {}
    // Whether work() has something to do at once; when not, the server waits for a command or
    // for one of waitFds() to be readable.
    virtual bool workReady() const { return true; }
    virtual std::vector<int> waitFds() const { return {}; }
};

// Serves `source` at `rate` frames per second, reading commands from `input` and writing
// blocks to `output` until "quit" or the end of the input. Returns the exit status.
int serveStream(StreamSource &source, int rate, int input, int output);

} // namespace quillo::helper
