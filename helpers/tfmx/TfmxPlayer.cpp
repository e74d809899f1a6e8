/*
 * Turns a TFMX song file and its 8-bit samples into stereo audio by running the sequencer, the
 * voice macros and a model of Paula's sample DMA. parseModule checks the file and collects its
 * songs; the Engine then keeps all playing state. Its play() alternates player ticks with
 * stretches of sound: a tick reads pattern rows, which start macros on voices, and the macros set
 * the registers that mix() plays from. A chunk of sample that runs out reloads those registers in
 * chunkEnd(), and that can in turn release a waiting macro. File offsets and counts come from the
 * file, so reads go through bounds checks and loops have budgets.
 */
#include "TfmxPlayer.h"

#include "HelperText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace quillo::tfmx {

namespace {

constexpr double kPaulaClock = 3546895.0; // PAL
constexpr double kVblankHz = 50.0;
constexpr int kCiaRowFrames = 5; // rows every 6 frames under a CIA tempo
// Lower bound applied to the period in effects(), which also keeps its division away from zero. At
// this period a sample plays at about 31388 bytes a second.
constexpr int kLowestPeriod = 113;
constexpr int kMaxVolume = 64;
// Work bounds against files that loop without waiting: a pattern or macro that runs past its
// budget would hang the Amiga's player, and stops here.
constexpr int kPatternBudget = 256; // entries of a track in one row
// Passes in row() when new patterns end in their very first row; an advance still pending after
// the last pass is dropped.
constexpr int kStepBudget = 16;     // trackstep advances per row
// Running out of this budget stops the song, since a loop made of commands alone never reaches a
// step to play.
constexpr int kCommandBudget = 64;  // trackstep commands per advance
// Running out of this budget ends only the macro; the voice's sample and effects go on.
constexpr int kMacroBudget = 64;    // macro commands per voice and frame

std::uint16_t be16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

std::uint32_t be32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// Periods for 64 notes, twelve to the octave, each octave halving the period: note 0 gives 1710,
// note 12 gives 855 and note 24 gives 427.5, rounded to 428. Note 47 gives 113, so notes above it
// are held at kLowestPeriod when they sound.
const std::array<int, 64> &periodTable()
{
    static const std::array<int, 64> table = [] {
        std::array<int, 64> periods{};
        for (int note = 0; note < 64; ++note)
            periods[std::size_t(note)] = int(std::lround(1710.0 * std::exp2(-note / 12.0)));
        return periods;
    }();
    return table;
}

int notePeriod(int note)
{
    return periodTable()[std::size_t(std::clamp(note, 0, 63))];
}

bool startsWith(const std::vector<std::uint8_t> &data, std::string_view text)
{
    return data.size() >= text.size() && std::memcmp(data.data(), text.data(), text.size()) == 0;
}

bool holds(const std::vector<std::uint8_t> &data, std::string_view text, std::size_t within)
{
    const std::size_t end = std::min(data.size(), within);
    if (end < text.size())
        return false;
    for (std::size_t at = 0; at + text.size() <= end; ++at) {
        if (std::memcmp(data.data() + at, text.data(), text.size()) == 0)
            return true;
    }
    return false;
}

// Returns the first of six 40-byte text lines that is not blank, trimmed of spaces, or an empty
// string. A zero byte ends a line and control characters count as spaces. The text ends at 0x100
// and no size is checked here, so the caller must have made sure of that much data.
std::string textName(const std::vector<std::uint8_t> &data)
{
    for (std::size_t line = 0; line < 6; ++line) {
        std::string text;
        for (std::size_t i = 0; i < 40; ++i) {
            const std::uint8_t c = data[0x10 + line * 40 + i];
            if (c == 0)
                break;
            text += c < 0x20 ? ' ' : char(c);
        }
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    return {};
}

// Reading state of one track. Positions count 4-byte entries from the pattern's start, waits count
// rows, and a loop of -1 means that no counted loop is running.
struct Track {
    bool active = false;
    bool fresh = false;        // started by this row's trackstep
    std::uint32_t pattern = 0; // file offset of its entries
    int position = 0;
    int wait = 0;
    int transpose = 0;
    int loop = -1;
    bool called = false; // inside a pattern subroutine
    // There is room for one return place only, so a call inside a called pattern replaces the
    // outer one.
    std::uint32_t returnPattern = 0;
    int returnPosition = 0;
};

// One Paula channel together with the macro that drives it. A note restarts the macro part, while
// vibrato, envelope and DMA carry over until a command changes them.
struct Voice {
    // Macro
    bool macroActive = false;
    std::uint32_t macro = 0;
    int macroPosition = 0;
    int macroWait = 0;
    int macroLoop = -1;
    bool called = false;
    std::uint32_t returnMacro = 0;
    int returnPosition = 0;
    bool keyUp = false;
    // Chunk ends still to come before the macro goes on; chunkEnd() counts it down and runMacro()
    // holds while it is above zero and DMA is on.
    int dmaWait = 0;
    // Pitch and volume
    int note = 0;
    // The note before the current one, kept for macro command 0x1F.
    int previousNote = 0;
    int detune = 0;
    int period = notePeriod(24);
    int relativeVolume = 15;
    int volume = kMaxVolume;
    int vibratoSpeed = 0;
    int vibratoDepth = 0;
    int vibratoCount = 0;
    // Added to the period only when the step is worked out, so vibrato never shifts the period
    // itself.
    int vibratoOffset = 0;
    int vibratoSign = 1;
    int slideCount = 0;
    int slideSpeed = 0;
    int slideTarget = 0; // 0: slide by speed for the count
    int envelopeSpeed = 0;
    int envelopeStep = 1;
    int envelopeTarget = 0;
    int envelopeCount = 0;
    // Paula
    std::uint32_t begin = 0;  // bytes into the sample file
    std::uint32_t length = 1; // words; 0 reads 65536
    bool dma = false;
    bool oneShot = false;
    // The stretch being played, copied from begin and length when DMA starts and at each chunk
    // end. Macro writes to begin and length are therefore not heard before the next reload.
    std::uint32_t chunkStart = 0;
    // In bytes and never below 2, which lets the loops that subtract it from the position come to
    // an end.
    double chunkLength = 2;
    double position = 0;
    // Sample bytes per output frame, set anew by effects() on every tick.
    double step = 0;
};

} // namespace

std::shared_ptr<const TfmxModule> parseModule(std::vector<std::uint8_t> mdat)
{
    if (mdat.size() > kLargestFile)
        throw TfmxFailure(kNotATune);
    // Tested first so that these files get the specific message instead of falling into the
    // general rejection below.
    if (startsWith(mdat, "TFMX-7V"))
        throw TfmxFailure(kSevenVoices);
    if (!startsWith(mdat, "TFMX-SONG") && !startsWith(mdat, "TFMX_SONG") &&
        !startsWith(mdat, "tfmxsong")) {
        // Hippel's formats share the names; their data says "TFMX" or "COSO".
        if (holds(mdat, "TFMX", 65536) || holds(mdat, "COSO", 65536))
            throw TfmxFailure(kOtherFormat);
        throw TfmxFailure(kNotATune);
    }
    // Covers the song tables, the three offsets and the text lines, so the fixed reads below need
    // no checks of their own.
    if (mdat.size() < 0x200)
        throw TfmxFailure(kNotATune);
    auto module = std::make_shared<TfmxModule>();
    const std::uint8_t *bytes = mdat.data();
    module->trackstep = be32(bytes + 0x1D0);
    module->patterns = be32(bytes + 0x1D4);
    module->macros = be32(bytes + 0x1D8);
    // One offset that is not zero is enough to trust all three from the header; with all three
    // zero the fixed layout below applies.
    module->pro = module->trackstep != 0 || module->patterns != 0 || module->macros != 0;
    if (!module->pro) {
        module->trackstep = 0x600;
        module->patterns = 0x200;
        module->macros = 0x400;
    }
    const std::uint64_t size = mdat.size();
    // Computed in 64 bits, so a huge offset cannot wrap round and appear to lie inside the file.
    const auto stepInFile = [&](std::uint64_t step) {
        return module->trackstep + step * 16 + 16 <= size;
    };
    for (int i = 0; i < 32; ++i) {
        TfmxSong song;
        song.first = be16(bytes + 0x100 + 2 * i);
        song.last = be16(bytes + 0x140 + 2 * i);
        song.tempo = be16(bytes + 0x180 + 2 * i);
        // A slot of 0 to 0 counts as empty except in the first place, where it is a song of a
        // single step. Dropped slots close up, so song numbers follow this list and not the
        // header's slots.
        const bool unused = i > 0 && song.first == 0 && song.last == 0;
        if (unused || song.first > song.last || !stepInFile(std::uint64_t(song.first)))
            continue;
        module->songs.push_back(song);
    }
    if (module->songs.empty())
        throw TfmxFailure(kNotATune);
    // Seven-voice songs share a voice between tracks by a trackstep command.
    for (const TfmxSong &song : module->songs) {
        // The last step may lie past the end of the file, so the scan checks each step as well as
        // the range.
        for (std::uint64_t step = std::uint64_t(song.first);
             step <= std::uint64_t(song.last) && stepInFile(step); ++step) {
            const std::uint8_t *at = bytes + module->trackstep + step * 16;
            if (be16(at) == 0xEFFE && be16(at + 2) == 3)
                throw TfmxFailure(kSevenVoices);
        }
    }
    // The name has to be read before mdat is moved away.
    module->name = textName(mdat);
    module->data = std::move(mdat);
    return module;
}

// All state of one playing song. start() must run before tick() or play(), and needs the module
// set; the samples may be absent, which gives silence.
struct TfmxPlayer::Engine {
    std::shared_ptr<const TfmxModule> module;
    std::shared_ptr<const std::vector<std::int8_t>> samples;
    int rate = 44100;
    int songIndex = 0;
    std::array<bool, kVoices> muted{};

    // Timing
    double frameHz = kVblankHz;
    // A row lasts speed + 1 ticks: with 5, rows fall on ticks 0, 6 and 12.
    int speed = 5;
    int rowCountdown = 0;
    // The fraction of an output frame left over from earlier ticks, carried so that tick lengths
    // do not drift.
    double frameCarry = 0;
    long framesLeft = 0; // of the current frame (player tick)
    long long played = 0;

    // Song
    int step = 0;
    int stepLoop = -1;
    // Set when the sequencer has halted for good. The flag below is also set when a song merely
    // starts over or loops for ever, and then playing goes on; both stay set until start().
    bool stopped = false;
    bool ended = false;
    // Raised by a pattern's end and taken up by row(). As a flag it makes two patterns ending in
    // the same round move the song on by one step, not two.
    bool advance = false;
    int masterVolume = kMaxVolume;
    int fadeTarget = kMaxVolume;
    int fadeSpeed = 0;
    int fadeCount = 0;

    std::array<Track, kTracks> tracks{};
    std::array<Voice, kVoices> voices{};

    const std::vector<std::uint8_t> &data() const { return module->data; }

    // The 4-byte entry `index` of a list at `offset`, or nothing past the file's end.
    const std::uint8_t *entry(std::uint32_t offset, int index) const
    {
        // The index is raised to zero before the conversion, as a negative one would turn into a
        // huge offset; the test below then refuses it.
        const std::uint64_t at = std::uint64_t(offset) + std::uint64_t(std::max(index, 0)) * 4;
        if (index < 0 || at + 4 > data().size())
            return nullptr;
        return data().data() + at;
    }

    // The file offset of pattern or macro `number` through its pointer table.
    bool pointer(std::uint32_t table, int number, std::uint32_t &offset) const
    {
        const std::uint8_t *at = entry(table, number);
        if (!at)
            return false;
        // Only the start is checked here; entry() checks each later read. A caller must use the
        // offset only when the result is true.
        offset = be32(at);
        return offset < data().size();
    }

    // Resets the song but leaves rate, samples and muted voices alone. The flags are cleared and
    // the tempo set before loadStep(), because commands ahead of the first step may change them.
    void start(int index)
    {
        const TfmxSong song = module->songs[std::size_t(index)];
        songIndex = index;
        tracks = {};
        voices = {};
        stopped = ended = advance = false;
        stepLoop = -1;
        masterVolume = fadeTarget = kMaxVolume;
        fadeSpeed = fadeCount = 0;
        played = 0;
        framesLeft = 0;
        frameCarry = 0;
        rowCountdown = 0;
        setTempo(song.tempo);
        loadStep(song.first);
    }

    void setTempo(int tempo)
    {
        if (tempo <= 15) {
            speed = tempo;
            frameHz = kVblankHz;
        } else {
            speed = kCiaRowFrames;
            // A tempo of 125 gives 50 ticks a second, and 120 gives 48, which at six ticks a row
            // makes 8 rows a second. The clamp takes effect below 25 and above 500.
            frameHz = std::clamp(tempo * 2.0 / 5.0, 10.0, 200.0);
        }
    }

    void stop()
    {
        stopped = ended = true;
        for (Track &track : tracks)
            track.active = false;
        for (Voice &voice : voices) {
            voice.dma = false;
            voice.macroActive = false;
        }
    }

    // Reads the trackstep at `index` and the commands before it.
    void loadStep(int index)
    {
        const TfmxSong song = module->songs[std::size_t(songIndex)];
        // Follows commands until a step with patterns turns up. Each command either sets a new
        // index and continues or falls out of the switch to the next index.
        for (int budget = 0; budget < kCommandBudget; ++budget) {
            if (index > song.last || index < 0) {
                ended = true; // the song starts over
                index = song.first;
                stepLoop = -1;
            }
            const std::uint64_t at = std::uint64_t(module->trackstep) + std::uint64_t(index) * 16;
            if (at + 16 > data().size()) {
                stop();
                return;
            }
            const std::uint8_t *words = data().data() + at;
            // Remembered so that row() can ask for the step after this one.
            step = index;
            if (be16(words) != 0xEFFE) {
                startStep(words);
                return;
            }
            const int argument = be16(words + 4);
            const int extra = be16(words + 6);
            switch (be16(words + 2)) {
            case 0:
                stop();
                return;
            // With `extra` 2 the counter goes from -1 to 2, jumps at 1 and at 0, and on the third
            // visit returns to -1 and passes on, so the section plays three times.
            case 1: // loop to `argument`, `extra` times; 0: for ever
                if (extra == 0) {
                    // Marks the end for a render or a length measurement, while live playback
                    // follows the jump.
                    ended = true;
                    index = argument;
                    continue;
                }
                if (stepLoop < 0)
                    stepLoop = extra;
                if (stepLoop > 0) {
                    --stepLoop;
                    index = argument;
                    continue;
                }
                stepLoop = -1;
                break;
            case 2:
                // A second word sets a CIA rate as a song's tempo above 15 does.
                if (extra > 15)
                    setTempo(extra);
                // Must come after setTempo(), which sets a speed of its own that this value
                // replaces.
                speed = argument & 0xFF;
                break;
            // The master volume moves by one every fadeSpeed ticks: from 64 to 0 at speed 3 takes
            // 192 ticks. Speed 0 jumps to the target at once.
            case 4:
                fadeSpeed = argument & 0xFF;
                fadeTarget = std::min(extra & 0xFF, kMaxVolume);
                fadeCount = fadeSpeed;
                if (fadeSpeed == 0)
                    masterVolume = fadeTarget;
                break;
            default:
                break;
            }
            ++index;
        }
        stop();
    }

    void startPattern(Track &track, int number, int transpose)
    {
        std::uint32_t offset = 0;
        // Clears waits, loops and calls of the old pattern; if the number has no valid pointer,
        // the track simply stays inactive.
        track = {};
        if (!pointer(module->patterns, number, offset))
            return;
        track.active = true;
        track.fresh = true;
        track.pattern = offset;
        track.transpose = transpose;
    }

    // Each track takes two bytes: a pattern number and a signed transposition in semitones. For
    // 0xFE the second byte names a voice to silence instead.
    void startStep(const std::uint8_t *words)
    {
        for (int t = 0; t < kTracks; ++t) {
            const int pattern = words[2 * t];
            const int transpose = std::int8_t(words[2 * t + 1]);
            if (pattern < 0x80) {
                startPattern(tracks[std::size_t(t)], pattern, transpose);
            } else if (pattern == 0x80) {
                // the track plays on
            } else if (pattern == 0xFE) {
                tracks[std::size_t(t)].active = false;
                voices[std::size_t(transpose & 3)].dma = false;
            } else {
                tracks[std::size_t(t)].active = false;
            }
        }
        // Only a playing pattern can move the song on, so with no active track it could never
        // leave this step.
        if (std::none_of(tracks.begin(), tracks.end(),
                         [](const Track &track) { return track.active; }))
            stop();
    }

    // Sets the pitch and restarts the macro, but touches neither DMA nor volume: the old sample
    // sounds until the macro changes it, and `volume` matters only once macro command 0x0D uses
    // it.
    void noteOn(int channel, int note, int macro, int volume, int detune)
    {
        Voice &voice = voices[std::size_t(channel & 3)];
        std::uint32_t offset = 0;
        voice.previousNote = voice.note;
        // Wraps instead of clamping, so a transposed note of 67 becomes 3 and -1 becomes 63.
        voice.note = note & 0x3F;
        voice.detune = detune;
        voice.relativeVolume = volume;
        voice.period = notePeriod(voice.note) + detune;
        voice.keyUp = false;
        voice.macroActive = pointer(module->macros, macro, offset);
        voice.macro = offset;
        voice.macroPosition = 0;
        voice.macroWait = 0;
        voice.macroLoop = -1;
        voice.called = false;
        voice.dmaWait = 0;
        voice.slideCount = 0;
        // An unfinished slide would otherwise pull the new note towards the old target.
        voice.slideTarget = 0;
    }

    // Loop counter rule shared by patterns and macros: `count` jumps, 0 for ever.
    static bool loops(int &counter, int count)
    {
        // With a count of 3 the result is true three times, then false with the counter back at
        // -1, so the passage plays four times and can later be looped afresh.
        if (count == 0)
            return true;
        if (counter < 0)
            counter = count;
        if (counter > 0) {
            --counter;
            return true;
        }
        counter = -1;
        return false;
    }

    // Plays one row of a track's pattern.
    void playRow(int index)
    {
        Track &track = tracks[std::size_t(index)];
        if (!track.active)
            return;
        // A wait of 2 skips the next two rows, and the third one reads on.
        if (track.wait > 0) {
            --track.wait;
            return;
        }
        // Reads entries until one waits, ends or stops the track. The condition matters because
        // command 0xFE can switch off the very track being read.
        for (int budget = 0; track.active; ++budget) {
            const std::uint8_t *e = entry(track.pattern, track.position);
            if (budget == kPatternBudget)
                e = nullptr;
            if (!e) {
                track.active = false;
                return;
            }
            const int code = e[0];
            const int word = be16(e + 2);
            // Moved on before the command is carried out, so that jumps can overwrite it and a
            // call saves the entry after itself.
            ++track.position;
            // Notes come in three ranges: below 0x80 the last byte is a detune and reading goes on
            // in the same row, below 0xC0 it is a wait that ends the row, and above that it is the
            // speed of a slide to the note. The third byte packs volume and voice: 0xF2 is volume
            // 15 on voice 2.
            if (code < 0xF0) {
                const int note = (code & 0x3F) + track.transpose;
                if (code < 0x80) {
                    noteOn(e[2] & 0x0F, note, e[1], e[2] >> 4, std::int8_t(e[3]));
                } else if (code < 0xC0) {
                    noteOn(e[2] & 0x0F, note, e[1], e[2] >> 4, 0);
                    track.wait = e[3];
                    return;
                } else {
                    Voice &voice = voices[std::size_t(e[2] & 3)];
                    voice.slideTarget = notePeriod(note & 0x3F) + voice.detune;
                    // At least 1, since a slide of speed 0 would never reach its target.
                    voice.slideSpeed = std::max(1, int(e[3]));
                    voice.slideCount = 0;
                }
                continue;
            }
            switch (code) {
            case 0xF0: // end: the next trackstep
                advance = true;
                return;
            case 0xF1: // loop
                if (loops(track.loop, e[1]))
                    track.position = word;
                break;
            case 0xF2: { // continue in another pattern
                std::uint32_t offset = 0;
                if (!pointer(module->patterns, e[1], offset)) {
                    track.active = false;
                    return;
                }
                track.pattern = offset;
                track.position = word;
                // A count still running belongs to the pattern being left.
                track.loop = -1;
                break;
            }
            case 0xF3: // wait
                track.wait = e[1];
                return;
            case 0xF4: // stop
                track.active = false;
                return;
            case 0xF5: // key up
                voices[std::size_t(e[2] & 3)].keyUp = true;
                break;
            // The first leg is half as long, which centres the swing. With speed 6, depth 2 and a
            // rising start, the offset goes to 6 in three ticks, then to -6 in six, then back to
            // 6.
            case 0xF6: { // vibrato
                Voice &voice = voices[std::size_t(e[2] & 3)];
                voice.vibratoSpeed = e[1];
                voice.vibratoDepth = std::int8_t(e[3]);
                voice.vibratoCount = e[1] / 2;
                voice.vibratoOffset = 0;
                break;
            }
            case 0xF7: { // envelope
                Voice &voice = voices[std::size_t(e[2] & 3)];
                voice.envelopeSpeed = voice.envelopeCount = e[1];
                voice.envelopeStep = 1;
                voice.envelopeTarget = std::min(int(e[3]), kMaxVolume);
                break;
            }
            case 0xF8: { // call a pattern
                std::uint32_t offset = 0;
                // A call to a pattern that cannot be found is passed over, and the track reads on.
                if (!pointer(module->patterns, e[1], offset))
                    break;
                track.called = true;
                track.returnPattern = track.pattern;
                track.returnPosition = track.position;
                track.pattern = offset;
                track.position = word;
                break;
            }
            case 0xF9: // return
                if (track.called) {
                    track.called = false;
                    track.pattern = track.returnPattern;
                    track.position = track.returnPosition;
                }
                break;
            case 0xFA: // fade
                fadeSpeed = fadeCount = e[1];
                fadeTarget = std::min(int(e[3]), kMaxVolume);
                if (fadeSpeed == 0)
                    masterVolume = fadeTarget;
                break;
            // A track cannot restart itself this way. A higher-numbered track still gets its turn
            // in the same round of row(), because tracks play in order.
            case 0xFB: // start a pattern on another track
                if ((e[2] & 7) != index)
                    startPattern(tracks[std::size_t(e[2] & 7)], e[1], std::int8_t(e[3]));
                break;
            case 0xFE: // stop another track
                tracks[std::size_t(e[2] & 7)].active = false;
                break;
            default: // lock, cue, nothing
                break;
            }
        }
    }

    // Every track plays its row; a pattern's end moves on to the next trackstep, whose new
    // patterns play their first row at once.
    void row()
    {
        // Patterns set up by start() are still marked fresh on the first row; unless cleared, a
        // step change in that row could play them twice.
        for (Track &track : tracks)
            track.fresh = false;
        for (int t = 0; t < kTracks && !stopped; ++t)
            playRow(t);
        for (int pass = 0; pass < kStepBudget && advance && !stopped; ++pass) {
            advance = false;
            loadStep(step + 1);
            for (int t = 0; t < kTracks && !stopped; ++t) {
                Track &track = tracks[std::size_t(t)];
                // Tracks that play on across the step have already had their row, so only the new
                // patterns play here.
                if (track.fresh) {
                    track.fresh = false;
                    playRow(t);
                }
            }
        }
        advance = false;
        // Tracks can also switch themselves off without asking for the next step; the song then
        // ends here.
        if (!stopped && std::none_of(tracks.begin(), tracks.end(),
                                     [](const Track &track) { return track.active; }))
            stop();
    }

    // Starts the sample from its first byte with the registers as they stand. It clears oneShot,
    // so a macro has to give command 0x19 after this one.
    void dmaOn(Voice &voice)
    {
        voice.dma = true;
        voice.oneShot = false;
        voice.chunkStart = voice.begin;
        voice.chunkLength = voice.length == 0 ? 131072.0 : 2.0 * voice.length;
        voice.position = 0;
    }

    void runMacro(Voice &voice)
    {
        if (!voice.macroActive)
            return;
        // With DMA off no chunk end would ever come, so the wait is dropped instead of holding the
        // macro for good.
        if (voice.dmaWait > 0 && voice.dma)
            return;
        voice.dmaWait = 0;
        // The command that waits ends its own tick too, so a wait of 1 lets one whole tick pass
        // and the macro reads on in the one after.
        if (voice.macroWait > 0) {
            --voice.macroWait;
            return;
        }
        for (int budget = 0;; ++budget) {
            const std::uint8_t *e = entry(voice.macro, voice.macroPosition);
            if (budget == kMacroBudget)
                e = nullptr;
            // A macro that runs off the file or uses up its budget just ends; a sample already
            // started keeps playing.
            if (!e) {
                voice.macroActive = false;
                return;
            }
            const int word = be16(e + 2);
            const std::uint32_t wide = std::uint32_t(e[1]) << 16 | std::uint32_t(word);
            ++voice.macroPosition;
            switch (e[0]) {
            case 0x00: // sound off, effects reset
                voice.dma = false;
                voice.vibratoSpeed = voice.slideCount = voice.envelopeSpeed = 0;
                voice.vibratoOffset = 0;
                break;
            case 0x01:
                dmaOn(voice);
                break;
            // Given after DMA is on, a new start and length wait for the end of the current chunk.
            // That is how a macro plays an attack once and then repeats a loop.
            case 0x02:
                voice.begin = wide;
                break;
            case 0x03:
                voice.length = std::uint32_t(word);
                break;
            case 0x04: // wait
                voice.macroWait = word;
                return;
            // Jumps within the same tick, unlike command 0x10, so an endless loop without a wait
            // inside runs into the budget.
            case 0x05: // loop
                if (loops(voice.macroLoop, e[1]))
                    voice.macroPosition = word;
                break;
            case 0x06: { // continue in another macro
                std::uint32_t offset = 0;
                if (!pointer(module->macros, e[1], offset)) {
                    voice.macroActive = false;
                    return;
                }
                voice.macro = offset;
                voice.macroPosition = word;
                voice.macroLoop = -1;
                break;
            }
            case 0x07:
                voice.macroActive = false;
                return;
            case 0x08: // add to the pattern's note
                voice.period = notePeriod(voice.note + std::int8_t(e[1])) + std::int16_t(word);
                break;
            case 0x09:
                voice.period = notePeriod(e[1] & 0x3F) + std::int16_t(word);
                break;
            case 0x0A:
                voice.vibratoSpeed = voice.slideCount = voice.envelopeSpeed = 0;
                voice.vibratoOffset = 0;
                break;
            // Adds a signed amount to the period on each tick, so positive speeds lower the pitch.
            // Clearing the target matters, as effects() would otherwise follow a pattern's slide
            // first.
            case 0x0B: // slide the period
                voice.slideCount = e[1];
                voice.slideSpeed = std::int16_t(word);
                voice.slideTarget = 0;
                break;
            case 0x0C:
                voice.vibratoSpeed = e[1];
                voice.vibratoDepth = std::int8_t(e[3]);
                voice.vibratoCount = e[1] / 2;
                voice.vibratoOffset = 0;
                break;
            // Scales the note's volume by three and adds a signed offset: volume 15 with an offset
            // of 19 reaches the full 64.
            case 0x0D:
                voice.volume =
                    std::clamp(voice.relativeVolume * 3 + std::int8_t(e[3]), 0, kMaxVolume);
                break;
            case 0x0E:
                voice.volume = std::min(int(e[3]), kMaxVolume);
                break;
            case 0x0F: // envelope
                voice.envelopeSpeed = voice.envelopeCount = e[1];
                // At least 1, or the volume would never arrive at its target.
                voice.envelopeStep = std::max(1, int(e[2]));
                voice.envelopeTarget = std::min(int(e[3]), kMaxVolume);
                break;
            case 0x10: // loop while the key is down
                if (!voice.keyUp && loops(voice.macroLoop, e[1])) {
                    voice.macroPosition = word;
                    // one pass a frame
                    return;
                }
                break;
            case 0x11:
                // Sign-extended first, so that adding -2 moves the unsigned address back by two
                // bytes.
                voice.begin += std::uint32_t(std::int32_t(std::int16_t(word)));
                break;
            case 0x12:
                // Kept to 16 bits like the register; a result of 0 means 65536 words.
                voice.length = std::uint16_t(voice.length + std::int16_t(word));
                break;
            case 0x13:
                voice.dma = false;
                break;
            case 0x14: // wait for the key to go up
                if (!voice.keyUp) {
                    // Steps back onto this same command, which is then read again on the next
                    // tick.
                    --voice.macroPosition;
                    return;
                }
                break;
            case 0x15: { // call a macro
                std::uint32_t offset = 0;
                if (!pointer(module->macros, e[1], offset))
                    break;
                // One level deep, as in patterns: a call within a called macro replaces the return
                // place.
                voice.called = true;
                voice.returnMacro = voice.macro;
                voice.returnPosition = voice.macroPosition;
                voice.macro = offset;
                voice.macroPosition = word;
                break;
            }
            case 0x16:
                if (voice.called) {
                    voice.called = false;
                    voice.macro = voice.returnMacro;
                    voice.macroPosition = voice.returnPosition;
                }
                break;
            case 0x17:
                voice.period = word;
                break;
            // The word counts bytes and the length counts 16-bit words, so the end stays put: 40
            // taken from 100 words moves the start by 40 bytes and leaves 80 words, again ending
            // at byte 200.
            case 0x18: // the loop starts further in
                voice.begin += std::uint32_t(word);
                voice.length = std::uint32_t(std::max<int>(1, int(voice.length) - word / 2));
                break;
            case 0x19:
                voice.oneShot = true;
                break;
            case 0x1A: // wait for the sample to pass its end
                // One more than the word, so that 0 still waits for the next chunk end.
                voice.dmaWait = word + 1;
                return;
            case 0x1F:
                voice.period =
                    notePeriod(voice.previousNote + std::int8_t(e[1])) + std::int16_t(word);
                break;
            default:
                break;
            }
        }
    }

    // Runs after the macro in each tick, so pitch and volume set there are heard at once. A slide
    // to a target takes precedence over one with a count.
    void effects(Voice &voice)
    {
        if (voice.slideTarget != 0) {
            // The limits stop a slide from overshooting: from 400 to 428 at speed 10 it passes 410
            // and 420 and lands on 428, where it ends.
            if (voice.period < voice.slideTarget)
                voice.period = std::min(voice.period + voice.slideSpeed, voice.slideTarget);
            else
                voice.period = std::max(voice.period - voice.slideSpeed, voice.slideTarget);
            if (voice.period == voice.slideTarget)
                voice.slideTarget = 0;
        } else if (voice.slideCount > 0) {
            --voice.slideCount;
            voice.period = std::clamp(voice.period + voice.slideSpeed, kLowestPeriod, 65535);
        }
        if (voice.vibratoSpeed > 0) {
            voice.vibratoOffset += voice.vibratoSign * voice.vibratoDepth;
            if (--voice.vibratoCount <= 0) {
                voice.vibratoCount = voice.vibratoSpeed;
                voice.vibratoSign = -voice.vibratoSign;
            }
        }
        if (voice.envelopeSpeed > 0 && --voice.envelopeCount <= 0) {
            voice.envelopeCount = voice.envelopeSpeed;
            if (voice.volume < voice.envelopeTarget)
                voice.volume = std::min(voice.volume + voice.envelopeStep, voice.envelopeTarget);
            else
                voice.volume = std::max(voice.volume - voice.envelopeStep, voice.envelopeTarget);
            if (voice.volume == voice.envelopeTarget)
                voice.envelopeSpeed = 0;
        }
        const int period = std::clamp(voice.period + voice.vibratoOffset, kLowestPeriod, 65535);
        // The clock divided by the period is the sample rate: period 428 gives about 8287 bytes a
        // second, or a step of about 0.188 at an output rate of 44100.
        voice.step = kPaulaClock / period / rate;
    }

    // One player tick.
    void tick()
    {
        if (!stopped) {
            if (rowCountdown <= 0) {
                // Loaded before the row plays, so a speed change read in that row counts from the
                // next one.
                rowCountdown = speed;
                row();
            } else {
                --rowCountdown;
            }
        }
        // Comes after the row, so a new note's macro starts in the same tick. Voices run on even
        // when the sequencer has stopped.
        for (Voice &voice : voices) {
            runMacro(voice);
            effects(voice);
        }
        if (fadeSpeed > 0 && masterVolume != fadeTarget && --fadeCount <= 0) {
            fadeCount = fadeSpeed;
            masterVolume += masterVolume < fadeTarget ? 1 : -1;
        }
    }

    // Paula reached the end of a voice's chunk: it reloads the registers.
    void chunkEnd(Voice &voice)
    {
        // Uses the old length, before the reload, and keeps the overshoot so that looped samples
        // hold their pitch.
        voice.position -= voice.chunkLength;
        if (voice.dmaWait > 0)
            --voice.dmaWait;
        // The wait above is counted down first, so the last pass of a one-shot sample counts as
        // well.
        if (voice.oneShot) {
            voice.dma = false;
            return;
        }
        voice.chunkStart = voice.begin;
        voice.chunkLength = voice.length == 0 ? 131072.0 : 2.0 * voice.length;
    }

    // Moves a voice on as mix() would, without making sound, so that skipping leaves the voices
    // where playing would have.
    void advanceVoice(Voice &voice, long frames)
    {
        if (!voice.dma)
            return;
        voice.position += voice.step * double(frames);
        // A chunk that only repeats itself wraps in one go.
        const bool steady =
            !voice.oneShot && voice.dmaWait == 0 && voice.chunkStart == voice.begin &&
            voice.chunkLength == (voice.length == 0 ? 131072.0 : 2.0 * voice.length);
        // Only allowed when a chunk end would change nothing but the position. A pending wait, a
        // one-shot or new registers need each end handled by chunkEnd().
        if (steady && voice.position >= voice.chunkLength)
            voice.position = std::fmod(voice.position, voice.chunkLength);
        while (voice.dma && voice.position >= voice.chunkLength)
            chunkEnd(voice);
    }

    // Writes interleaved stereo, two floats per frame, replacing what was in the buffer. Voices 0
    // and 3 go left and the others right.
    void mix(float *into, long frames)
    {
        const std::vector<std::int8_t> *pcm = samples.get();
        const std::size_t size = pcm ? pcm->size() : 0;
        std::fill(into, into + 2 * frames, 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            Voice &voice = voices[std::size_t(v)];
            // At full volume a voice's sample of -128 becomes -0.5, so the two left voices
            // together stay within -1 to 1. Muting only zeroes the gain: the voice still moves
            // through its sample, and macros that wait for a chunk end keep their timing.
            const float gain = float(voice.volume * masterVolume) / (64.0f * 64.0f * 128.0f) *
                               (muted[std::size_t(v)] ? 0.0f : 0.5f);
            float *out = into + (v == 0 || v == 3 ? 0 : 1);
            for (long i = 0; i < frames && voice.dma; ++i) {
                const std::uint64_t at =
                    std::uint64_t(voice.chunkStart) + std::uint64_t(voice.position);
                // Addresses past the samples give silence, as do missing samples.
                const float sample = at < size ? float((*pcm)[at]) : 0.0f;
                out[2 * i] += sample * gain;
                voice.position += voice.step;
                while (voice.dma && voice.position >= voice.chunkLength)
                    chunkEnd(voice);
            }
        }
    }

    // Plays `frames` frames, into `into` when there is one.
    long play(float *into, long frames, bool stopAtEnd)
    {
        // Returns fewer frames than asked only when told to stop at the song's end; the rest of
        // the buffer is then left untouched.
        long done = 0;
        while (done < frames) {
            if (framesLeft == 0) {
                if (stopAtEnd && ended)
                    break;
                tick();
                // Tested again because this tick may itself have reached the end. Its sound is
                // then left out, though its changes to the state have been made.
                if (stopAtEnd && ended)
                    break;
                // Read after the tick, which may have changed the tempo. At 44100 and 48 ticks a
                // second a tick is 918.75 frames: lengths run 918, 919, 919, 919 and the carry is
                // back at 0.
                frameCarry += rate / frameHz;
                framesLeft = long(frameCarry);
                frameCarry -= double(framesLeft);
                continue;
            }
            // Stops at the next tick, so tick timing does not depend on how a caller splits its
            // requests.
            const long now = std::min(frames - done, framesLeft);
            if (into) {
                mix(into + 2 * done, now);
            } else {
                for (Voice &voice : voices)
                    advanceVoice(voice, now);
            }
            done += now;
            framesLeft -= now;
            played += now;
        }
        return done;
    }
};

long long songMilliseconds(const TfmxModule &module, int number)
{
    // Only the sequencer runs; time passes a tick at a time.
    std::shared_ptr<const TfmxModule> borrowed(&module, [](const TfmxModule *) {});
    // The pointer above has an empty deleter and owns nothing, which is enough because this engine
    // is gone before the function returns. Without sound no chunk ends, so some macros stay
    // waiting, but rows do not depend on macros.
    TfmxPlayer::Engine engine;
    engine.module = borrowed;
    engine.start(std::clamp(number, 1, int(module.songs.size())) - 1);
    double seconds = 0;
    // The limit serves songs whose end is never reached.
    while (seconds < kLongestSong) {
        engine.tick();
        if (engine.ended)
            break;
        // Added after the check, so the tick that finds the end is not counted, just as play()
        // leaves it out.
        seconds += 1.0 / engine.frameHz;
    }
    return std::llround(std::min(seconds, kLongestSong) * 1000);
}

// Measures every song by running its sequencer, so the cost grows with their number and length.
// The fallback name is used when the file's text lines are blank.
std::string infoJson(const TfmxModule &module, const std::string &fallbackName)
{
    std::string durations;
    for (std::size_t song = 1; song <= module.songs.size(); ++song) {
        if (song > 1)
            durations += ',';
        durations += std::to_string(songMilliseconds(module, int(song)));
    }
    return "{\"format\":" + helper::jsonString(module.format()) +
           ",\"formatName\":" + helper::jsonString(module.formatName()) +
           ",\"name\":" + helper::jsonString(module.name.empty() ? fallbackName : module.name) +
           ",\"songs\":" + std::to_string(module.songs.size()) +
           ",\"voices\":" + std::to_string(kVoices) + ",\"durations\":[" + durations + "]}";
}

TfmxPlayer::TfmxPlayer(std::shared_ptr<const TfmxModule> module,
                       std::shared_ptr<const std::vector<std::int8_t>> samples, int rate, int song)
    : m_engine(std::make_unique<Engine>())
{
    // Has to be set first, since songs() and start() below read it. A song number out of range is
    // clamped here, whereas selectSong() refuses it.
    m_engine->module = std::move(module);
    m_engine->samples = std::move(samples);
    m_engine->rate = rate;
    m_engine->start(std::clamp(song, 1, songs()) - 1);
}

// Defined here because destroying the engine needs its complete type.
TfmxPlayer::~TfmxPlayer() = default;

int TfmxPlayer::songs() const
{
    return int(m_engine->module->songs.size());
}

// Choosing the current song again restarts it; a refused number leaves playback as it was.
bool TfmxPlayer::selectSong(int number)
{
    if (number < 1 || number > songs())
        return false;
    m_engine->start(number - 1);
    return true;
}

void TfmxPlayer::setMuted(const std::vector<int> &voices)
{
    // The list replaces the earlier one, so an empty list unmutes every voice; numbers out of
    // range are ignored.
    m_engine->muted = {};
    for (const int voice : voices) {
        if (voice >= 0 && voice < kVoices)
            m_engine->muted[std::size_t(voice)] = true;
    }
}

long TfmxPlayer::render(float *into, long frames, bool stopAtEnd)
{
    return m_engine->play(into, frames, stopAtEnd);
}

void TfmxPlayer::skip(long long frames)
{
    while (frames > 0) {
        // Taken in pieces that fit a `long` even where it has 32 bits. The end of the song does
        // not cut the skip short.
        const long now = long(std::min<long long>(frames, 1 << 20));
        m_engine->play(nullptr, now, false);
        frames -= now;
    }
}

long long TfmxPlayer::frame() const
{
    return m_engine->played;
}

bool TfmxPlayer::ended() const
{
    // Stays true while a looping song plays on, until a song is started again.
    return m_engine->ended;
}

} // namespace quillo::tfmx
