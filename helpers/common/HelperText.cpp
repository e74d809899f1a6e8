/*
 * Gives the helper programs strict parsers, JSON quoting, regular-file opening and one way to exit
 * on failure. The parsers take a text as a whole or not at all, so no partial value comes back.
 * parseIndexList splits its text and leaves each piece to parseInteger, which checks the range.
 * jsonString relies on utf8SequenceLength to tell real UTF-8 from other bytes.
 */
#include "HelperText.h"

#include "core/RegularFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quillo::helper {

std::FILE *openRegularFile(const char *path)
{
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "rb");
    // A successful fdopen hands the descriptor to the stream; after a failure it still belongs to
    // this function and must be closed here.
    if (!file)
        ::close(fd);
    return file;
}

std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" reads as 12 with `at` short
    // of `end` and is refused. It also reads "inf" and "nan", which the finite test drops.
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(std::string_view text, long long minimum, long long maximum)
{
    long long value = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<std::vector<int>> parseIndexList(std::string_view text, int maximum)
{
    std::vector<int> indices;
    if (text == "-")
        return indices;
    for (;;) {
        // Without a comma substr takes the whole rest. Empty pieces fail in parseInteger, so
        // "0,,2" and "0," give nothing.
        const std::size_t comma = text.find(',');
        const std::optional<long long> index = parseInteger(text.substr(0, comma), 0, maximum);
        if (!index)
            return std::nullopt;
        indices.push_back(int(*index));
        if (comma == std::string_view::npos)
            return indices;
        text.remove_prefix(comma + 1);
    }
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Range of the second byte, narrower after some leads: E0 and F0 refuse overlong forms, ED
    // surrogates, F4 anything past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text[0]);
        if (lead >= 0x80) {
            const std::size_t length = utf8SequenceLength(text);
            if (length > 0) {
                out.append(text.substr(0, length));
                text.remove_prefix(length);
            } else {
                // A Latin 1 byte equals its code point and fits two UTF-8 bytes: 0xE9 becomes 0xC3
                // 0xA9.
                out += char(0xC0 | (lead >> 6));
                out += char(0x80 | (lead & 0x3F));
                text.remove_prefix(1);
            }
            continue;
        }
        if (lead == '"' || lead == '\\') {
            out += '\\';
            out += char(lead);
        } else if (lead < 0x20 || lead == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", lead);
            out += escaped;
        } else {
            out += char(lead);
        }
        text.remove_prefix(1);
    }
    return out + "\"";
}

void fail(std::string_view message)
{
    std::string line(message);
    line += '\n';
    std::fflush(stdout);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    std::exit(1);
}

} // namespace quillo::helper
