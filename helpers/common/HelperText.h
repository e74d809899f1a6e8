#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Command-line and text rules shared by the helper programs.
namespace quillo::helper {

// The file at `path` opened for binary reading when it is a regular file; null otherwise (a
// FIFO or device named like a tune is refused at once instead of blocking the open).
std::FILE *openRegularFile(const char *path);

// A finite decimal number in the C form ("12.500", "-3", "1e3"); nothing for anything else.
std::optional<double> parseNumber(std::string_view text);
// A decimal integer within `minimum`...`maximum`; nothing for anything else.
std::optional<long long> parseInteger(std::string_view text, long long minimum, long long maximum);
// Indices joined by "," ("0,2"), or "-" for none; each within 0...`maximum`.
std::optional<std::vector<int>> parseIndexList(std::string_view text, int maximum);

// `text` as a quoted JSON string. Bytes that are not UTF-8 are read as ISO Latin 1; control
// characters are escaped.
std::string jsonString(std::string_view text);

// Writes `message` as the last line of standard error and exits with status 1.
[[noreturn]] void fail(std::string_view message);

// A helper's main: `run`'s status, or a failure whose last line is the text of a `Failure` it
// throws, "NOT ENOUGH MEMORY", or `otherwise` for any other exception.
template <typename Failure, typename Run> int runGuarded(Run &&run, std::string_view otherwise)
{
    try {
        return run();
    } catch (const Failure &failure) {
        fail(failure.what());
    } catch (const std::bad_alloc &) {
        fail("NOT ENOUGH MEMORY");
    } catch (const std::exception &) {
        fail(otherwise);
    }
}

} // namespace quillo::helper
