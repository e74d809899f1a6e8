#pragma once

#include "StreamServer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// C64 PSID / RSID tunes through libsidplayfp's reSIDfp, mono. No C64 ROMs are loaded: the
// library's own minimal KERNAL serves the tunes that only need its vectors.
namespace quillo::sid {

// A failure with the line quillo-sid ends on.
class SidFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The largest tune file: 124 header bytes, a 2-byte load address and 64 KiB of data.
constexpr long kLargestTune = 65662;

// "tune" (the header's chip), "6581" or "8580".
enum class SidModel { tune, mos6581, mos8580 };
// Nothing for any other text.
bool parseSidModel(const std::string &text, SidModel &model);

struct SidRenderRequest {
    double start = 0;  // seconds, reached by emulating up to it
    double length = 0; // seconds
    int rate = 44100;
    std::vector<int> muted; // voices from 0: chip × 3 + voice
    int song = 1;           // from 1; beyond the last song plays the last
    SidModel model = SidModel::tune;
};

// Renders to a 16-bit mono WAV file at `output`. Throws SidFailure and then leaves no file.
void renderSid(const std::vector<std::uint8_t> &tune, const std::string &output,
               const SidRenderRequest &request);

// A live mono source of song `song` (clamped like a render's) at `rate`. Throws SidFailure.
// Its machines run in child processes, copied with fork() for snapshots; each ends when the
// source, or the process holding it, does. Without `solos` (for measures of their cost), a
// single chip's tune plays as a tune with more chips does. The machine heard runs when it
// wants; the others take a step only when `spare` (told whether the heard one catches up)
// grants one, for tests, or else only in the time no other process wants.
std::unique_ptr<helper::StreamSource> openSidStream(const std::vector<std::uint8_t> &tune, int rate,
                                                    int song, SidModel model, bool solos = true,
                                                    std::function<int(bool)> spare = {});

// Ends and reaps every child of this process, the machines of its sources and any process of
// theirs left to it as their subreaper. Safe in a signal handler.
void endEveryChild();

// For tests, of a source openSidStream made: the processes of its machines and snapshots, how
// many snapshots it keeps, and how many machines other than the solos are behind the playing one
// further than they are brought in step at once.
std::vector<int> sidStreamProcesses(const helper::StreamSource &source);
std::size_t sidStreamSnapshots(const helper::StreamSource &source);
std::size_t sidStreamLateBesideSolos(const helper::StreamSource &source);

} // namespace quillo::sid
