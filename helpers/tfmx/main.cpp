// quillo-tfmx: Amiga TFMX songs for the app.
//   info <song file>                                              facts as one JSON object
//   render <song file> <out.wav> <start> <length> <rate> <muted voices|-> --song <n>
//   stream <song file> <rate> 2 --song <n>                  live blocks, commands on stdin
// The sample file lies beside the song file: "mdat.X" has "smpl.X", "X.mdat" has "X.smpl",
// "X.tfx" has "X.sam", and any of them may use "smpl.set". Voices count from 0 (0 and 3 left,
// 1 and 2 right); others are ignored. Songs beyond the last play the last. Renders are 16-bit
// stereo WAV files. Exit status 0 on success; otherwise the reason is the last line of standard
// error.
#include "HelperText.h"
#include "StreamServer.h"
#include "TfmxPlayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sndfile.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillo;

const char *const kCannotRead = "COULD NOT READ THE TUNE";
const char *const kNoSamples = "THE SAMPLE FILE OF THIS TUNE IS MISSING";
const char *const kCannotWrite = "COULD NOT WRITE THE WAV FILE";

// Counted in stereo frames, so a buffer for one block holds 2 * 4096 floats.
constexpr long kChunk = 4096;

// The whole file, or nothing when it cannot be opened; larger than kLargestFile fails `tooLarge`.
template <typename Byte>
bool readFile(const std::string &path, std::vector<Byte> &bytes, const char *tooLarge)
{
    // On false, `bytes` is left as it was, and the caller decides what an unopened file means:
    // readSamples tries the next name, readModule gives up.
    std::FILE *file = helper::openRegularFile(path.c_str());
    if (!file)
        return false;
    bytes.clear();
    char chunk[65536];
    bool failed = false;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        // fread returns 0 both at the end of the file and on an error, so the loop ends alike for
        // both and ferror tells them apart afterwards.
        if (got == 0)
            break;
        // Checked before the insert, so the vector never grows past the limit; a file of exactly
        // kLargestFile bytes still passes.
        if (bytes.size() + got > tfmx::kLargestFile) {
            std::fclose(file);
            helper::fail(tooLarge);
        }
        const auto *from = reinterpret_cast<const Byte *>(chunk);
        bytes.insert(bytes.end(), from, from + got);
    }
    // Must be asked before fclose, after which the stream can no longer be used.
    failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        helper::fail(kCannotRead);
    return true;
}

std::string folderOf(const std::string &path)
{
    // The slash stays on the folder, so a file name can be appended directly: "a/b/mdat.x" gives
    // "a/b/". A bare name gives an empty folder, which keeps lookups in the current directory.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowered(std::string text)
{
    // The length stays the same, so positions found in the lowered text also fit the original
    // name. Without the unsigned char cast, bytes above 127 could reach tolower as negative
    // values, which is undefined.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The tune's title from its file name when its text has none.
std::string titleOf(const std::string &path)
{
    const std::string name = nameOf(path);
    const std::string lower = lowered(name);
    // The prefix matches in any case, but the title is cut from the original spelling:
    // "MDAT.Intro" gives "Intro". A bare "mdat." is kept whole, so the title is not empty.
    if (lower.rfind("mdat.", 0) == 0 && name.size() > 5)
        return name.substr(5);
    for (const char *ending : {".mdat", ".tfx", ".tfm", ".tfmx"}) {
        const std::size_t length = std::string_view(ending).size();
        if (lower.size() > length && lower.compare(lower.size() - length, length, ending) == 0)
            return name.substr(0, name.size() - length);
    }
    return name;
}

std::shared_ptr<const std::vector<std::int8_t>> readSamples(const std::string &songPath)
{
    const std::string folder = folderOf(songPath);
    const std::string name = nameOf(songPath);
    const std::string lower = lowered(name);
    std::vector<std::string> candidates;
    // These tests are not exclusive: "mdat.a.mdat" tries "smpl.a.mdat", "SMPL.a.mdat",
    // "mdat.a.smpl" and then "smpl.set". Both spellings of the prefix are tried because file
    // systems may distinguish case.
    if (lower.rfind("mdat.", 0) == 0) {
        candidates.push_back("smpl." + name.substr(5));
        candidates.push_back("SMPL." + name.substr(5));
    }
    if (lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".mdat") == 0)
        candidates.push_back(name.substr(0, name.size() - 5) + ".smpl");
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".tfx") == 0)
        candidates.push_back(name.substr(0, name.size() - 4) + ".sam");
    // Last, so that a tune's own sample file wins over a set shared by the folder.
    candidates.push_back("smpl.set");
    auto samples = std::make_shared<std::vector<std::int8_t>>();
    // The first file that opens is used, even an empty one. One that is too large or fails while
    // being read ends the run instead of passing on to the next name.
    for (const std::string &candidate : candidates) {
        if (readFile(folder + candidate, *samples, "THE SAMPLE FILE IS TOO LARGE"))
            return samples;
    }
    helper::fail(kNoSamples);
}

std::shared_ptr<const tfmx::TfmxModule> readModule(const std::string &path)
{
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes, tfmx::kNotATune))
        helper::fail(kCannotRead);
    return tfmx::parseModule(std::move(bytes));
}

int rateArgument(const char *text)
{
    const auto rate = helper::parseInteger(text, 8000, 192000);
    if (!rate)
        helper::fail("BAD SAMPLE RATE");
    return int(*rate);
}

int songArgument(char **argv, int at)
{
    // Reads argv[at] and argv[at + 1], so the caller must have checked argc first, as run does.
    if (std::string_view(argv[at]) != "--song")
        helper::fail("USAGE: quillo-tfmx info|render|stream <song file> ...");
    const auto number = helper::parseInteger(argv[at + 1], 1, 65535);
    if (!number)
        helper::fail("BAD SONG NUMBER");
    return int(*number);
}

void render(const std::string &path, const std::string &output, double start, double length,
            int rate, const std::vector<int> &muted, int song)
{
    tfmx::TfmxPlayer player(readModule(path), readSamples(path), rate, song);
    player.setMuted(muted);
    // Capping before the multiplication keeps the product small enough for llround. The skip runs
    // the song up to the start point, so 1.5 seconds at 44100 passes over 66150 frames.
    player.skip(std::llround(std::min(start, tfmx::kLongestSong) * rate));

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Opened only once the tune has loaded, so a tune that fails to load leaves an existing output
    // file untouched.
    SNDFILE *file = sf_open(output.c_str(), SFM_WRITE, &info);
    if (!file)
        helper::fail(kCannotWrite);
    bool written = true;
    std::vector<float> chunk(2 * kChunk);
    // One second at 44100 takes ten blocks of 4096 frames and a last one of 3140. A length that
    // rounds to 0 frames skips the loop.
    for (long long left = std::llround(length * rate); left > 0 && written;) {
        const long wanted = long(std::min<long long>(left, kChunk));
        // With false the song's end does not cut the block short, so the file gets the full length
        // asked for.
        player.render(chunk.data(), wanted, false);
        written = sf_writef_float(file, chunk.data(), wanted) == wanted;
        left -= wanted;
    }
    // sf_close comes first in the test so that it also runs after a failed write. A partial file
    // is then removed.
    if (sf_close(file) != 0 || !written) {
        std::remove(output.c_str());
        helper::fail(kCannotWrite);
    }
}

// Lets the stream server drive one player. It remembers the song number because the player only
// moves forward, and a seek backwards has to start that song again.
class TfmxStream final : public helper::StreamSource
{
public:
    TfmxStream(const std::string &path, int rate, int song)
        : m_player(readModule(path), readSamples(path), rate, song), m_rate(rate),
          m_song(std::clamp(song, 1, m_player.songs()))
    {}

    int channels() const override { return 2; }
    double seek(double seconds) override
    {
        const long long target = std::llround(std::min(seconds, tfmx::kLongestSong) * m_rate);
        // From frame 88200, a seek to 1 second at 44100 restarts the song and then skips 44100
        // frames; a seek forwards skips just the difference.
        if (target < m_player.frame())
            m_player.selectSong(m_song);
        // frame() is asked again here because a restart has set it back.
        m_player.skip(target - m_player.frame());
        return double(m_player.frame()) / m_rate;
    }
    bool selectSong(int number) override
    {
        if (!m_player.selectSong(number))
            return false;
        // Changed only on success, so a refused number leaves later seeks on the song that is
        // playing.
        m_song = number;
        return true;
    }
    void setMuted(const std::vector<int> &voices) override { m_player.setMuted(voices); }
    // Unlike a rendered file, a stream stops at the song's end, and the returned count may be
    // below `frames`.
    long render(float *into, long frames) override { return m_player.render(into, frames, true); }

private:
    // Must stay declared before m_song, whose initial value is clamped with m_player.songs().
    tfmx::TfmxPlayer m_player;
    int m_rate;
    int m_song;
};

int run(int argc, char **argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    // argc counts the program name too. A known mode with the wrong number of arguments falls
    // through to the usage line.
    if (mode == "info" && argc == 3) {
        const std::string json = tfmx::infoJson(*readModule(argv[2]), titleOf(argv[2])) + "\n";
        // fwrite may only fill the buffer, so the flush is checked as well to notice output that
        // could not be delivered.
        if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() ||
            std::fflush(stdout) != 0)
            helper::fail("COULD NOT WRITE THE FACTS");
        return 0;
    }
    if (mode == "render" && argc == 10) {
        const auto start = helper::parseNumber(argv[4]);
        const auto length = helper::parseNumber(argv[5]);
        if (!start || !length || *start < 0 || *length <= 0 || *length > 300)
            helper::fail("BAD RENDER RANGE");
        const int rate = rateArgument(argv[6]);
        const auto muted = helper::parseIndexList(argv[7], 1023);
        if (!muted)
            helper::fail("BAD VOICE LIST");
        // songArgument runs before render is entered, so a bad song number fails before any file
        // is opened.
        render(argv[2], argv[3], *start, *length, rate, *muted, songArgument(argv, 8));
        return 0;
    }
    if (mode == "stream" && argc == 7) {
        const int rate = rateArgument(argv[3]);
        if (std::string_view(argv[4]) != "2")
            helper::fail("BAD CHANNEL COUNT");
        TfmxStream source(argv[2], rate, songArgument(argv, 5));
        return helper::serveStream(source, rate, STDIN_FILENO, STDOUT_FILENO);
    }
    helper::fail("USAGE: quillo-tfmx info|render|stream <song file> ...");
}

} // namespace

int main(int argc, char **argv)
{
    // parseModule reports unreadable tunes by throwing TfmxFailure, which nothing in run catches,
    // so the type is named here.
    return helper::runGuarded<tfmx::TfmxFailure>([&] { return run(argc, argv); },
                                                 "THE TUNE DID NOT PLAY");
}
