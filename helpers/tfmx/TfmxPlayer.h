#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Amiga TFMX 1.5 and TFMX Pro songs ("mdat" files) with their raw 8-bit sample files ("smpl").
// An mdat file:
//   0x000  "TFMX-SONG " signature, then 6 bytes
//   0x010  text: 6 lines of 40 characters
//   0x100  32 big-endian u16: first trackstep of each song
//   0x140  32 u16: last trackstep of each song
//   0x180  32 u16: tempo of each song (up to 15: rows every tempo + 1 frames at 50 Hz; above:
//          a CIA rate of tempo × 2 / 5 Hz with 6 frames a row)
//   0x1D0  3 u32: file offsets of the trackstep, the pattern and the macro pointer tables; all 0
//          in the older layout, where they lie at 0x600, 0x200 and 0x400
// Trackstep: 16 bytes a step, one u16 per track (pattern << 8 | transpose), or 0xEFFE and a
// command (0 stop, 1 loop, 2 tempo, 3 seven voices, 4 fade). Patterns and macros: lists of
// 4-byte entries reached through tables of u32 file offsets.
namespace quillo::tfmx {

// A failure with the line quillo-tfmx ends on.
class TfmxFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char *kNotATune = "NOT A TFMX TUNE QUILLO CAN READ";
inline constexpr const char *kSevenVoices = "7-VOICE TFMX IS NOT SUPPORTED";
inline constexpr const char *kOtherFormat = "THIS TFMX FORMAT IS NOT SUPPORTED";

// The largest song or sample file read.
inline constexpr std::size_t kLargestFile = 16 * 1024 * 1024;
// Songs that never end stop here, in seconds.
inline constexpr double kLongestSong = 20 * 60;
inline constexpr int kVoices = 4;
inline constexpr int kTracks = 8;

struct TfmxSong {
    int first = 0; // trackstep
    int last = 0;
    int tempo = 0;
};

// The parsed facts of an mdat file, which it keeps.
struct TfmxModule {
    std::vector<std::uint8_t> data;
    bool pro = false; // the newer layout with its own table offsets
    std::string name; // the first line of the text that holds anything
    std::vector<TfmxSong> songs;
    std::uint32_t trackstep = 0;
    std::uint32_t patterns = 0;
    std::uint32_t macros = 0;

    std::string format() const { return pro ? "tfmxpro" : "tfmx15"; }
    std::string formatName() const { return pro ? "TFMX Pro" : "TFMX 1.5"; }
};

// Reads an mdat file. Throws TfmxFailure: kNotATune, kSevenVoices, or kOtherFormat for the other
// formats that share the names (Hippel's TFMX and COSO).
std::shared_ptr<const TfmxModule> parseModule(std::vector<std::uint8_t> mdat);

// The playing time of song `number` (from 1) in milliseconds: to its end or first repeat, at
// most kLongestSong.
long long songMilliseconds(const TfmxModule &module, int number);

// The "info" answer: one JSON object with the facts; `fallbackName` when the text has none.
std::string infoJson(const TfmxModule &module, const std::string &fallbackName);

// One song of a module playing: four voices mixed Amiga style (0 and 3 left, 1 and 2 right) into
// interleaved stereo frames at `rate`.
class TfmxPlayer
{
public:
    TfmxPlayer(std::shared_ptr<const TfmxModule> module,
               std::shared_ptr<const std::vector<std::int8_t>> samples, int rate, int song);
    ~TfmxPlayer();
    TfmxPlayer(const TfmxPlayer &) = delete;
    TfmxPlayer &operator=(const TfmxPlayer &) = delete;

    int songs() const;
    // Starts song `number` (from 1) over; false when there is none.
    bool selectSong(int number);
    void setMuted(const std::vector<int> &voices);
    // Writes `frames` stereo frames into `into`; with `stopAtEnd` only up to the song's end or
    // first repeat. Returns the frames written.
    long render(float *into, long frames, bool stopAtEnd);
    // Plays on `frames` frames without mixing them.
    void skip(long long frames);
    // Frames played since the song's start.
    long long frame() const;
    // Whether the song has reached its end or first repeat.
    bool ended() const;

private:
    struct Engine;
    friend long long songMilliseconds(const TfmxModule &module, int number);
    std::unique_ptr<Engine> m_engine;
};

} // namespace quillo::tfmx
