/*
 * Pulls a start page number and a title out of an HTML page by plain text search, with no HTML
 * parser. readIndexHtml loads the whole file, brings it to UTF-8 with CR LF line ends, and hands
 * that text to startPageOf and titleOf. Both go through extractBetween, which is case-sensitive
 * and takes the first match. When the file cannot be opened or read, the default IndexPage comes
 * back, with found false and page 1.
 */
#include "indexpage.h"

#include "bookzip.h"
#include "programfile.h"

#include <climits>

namespace bw::winplayer {

namespace {

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// `from` must not be empty, or the search position would stop advancing. Replaced text is not
// searched again, because the result grows in a separate string.
void replaceAll(std::string &s, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(s, pos, hit - pos).append(to);
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

// Each Latin-1 byte is its own code point, so bytes from 0x80 up become two bytes: 0xE9 gives 0xC3
// 0xA9.
std::string latin1ToUtf8(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

std::string extractBetween(std::string_view text, std::string startMark, std::string endMark)
{
    for (std::string *mark : {&startMark, &endMark}) {
        replaceAll(*mark, "#13", "\r");
        replaceAll(*mark, "#10", "\n");
    }
    const std::size_t start = text.find(startMark); // an empty mark is found at 0
    if (start == std::string_view::npos)
        return {};
    const std::size_t from = start + startMark.size();
    const std::size_t end = text.find(endMark, from); // only where the whole mark fits
    if (end == std::string_view::npos)
        return {};
    return trimmed(text.substr(from, end - from));
}

int startPageOf(std::string_view text)
{
    const std::string value = extractBetween(text, "\"main?page=", "\"");
    std::string_view digits = value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return 1;
    // The limit is checked after each digit, so n cannot overflow however long the number is. It
    // lets 2147483648 through because "-2147483648" fits an int; without the minus sign, the later
    // range check answers page 1.
    long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 1;
        n = n * 10 + (c - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            return 1;
    }
    n = negative ? -n : n;
    if (n > INT_MAX || n < INT_MIN)
        return 1;
    return static_cast<int>(n);
}

std::string titleOf(std::string_view text)
{
    return extractBetween(text, "<title>", "</title>");
}

IndexPage readIndexHtml(const std::filesystem::path &path)
{
    IndexPage page;
    ReadOnlyFile file;
    if (!file.open(path, nullptr))
        return page;
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    if (!file.readAt(0, bytes.data(), bytes.size(), nullptr))
        return page;
    // The byte order mark goes first; otherwise a file that then needs the Latin-1 conversion
    // would gain three stray characters at its start.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    if (!isValidUtf8(bytes))
        bytes = latin1ToUtf8(bytes);

    // Lines end at CR LF, CR or LF; each is followed by CR LF in the joined text.
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16);
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        text.append(bytes, lineStart, i - lineStart).append("\r\n");
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < bytes.size())
        text.append(bytes, lineStart, std::string::npos).append("\r\n");

    page.found = true;
    page.startPage = startPageOf(text);
    page.title = titleOf(text);
    return page;
}

} // namespace bw::winplayer
