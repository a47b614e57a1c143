#pragma once
// The unpacked book's index.html: the start page it names and the book's title.

#include <filesystem>
#include <string>
#include <string_view>

namespace bw::winplayer {

// The trimmed text between the first `startMark` and the next `endMark` after it; "" when
// either is missing. "#13" and "#10" in the marks stand for a carriage return and a line
// feed; an empty start mark is found at the first character.
std::string extractBetween(std::string_view text, std::string startMark, std::string endMark);

// The start page named by `"main?page=N"` in the text; 1 when absent or not a decimal integer.
int startPageOf(std::string_view text);

// The text of the <title> element, trimmed; "" when there is none.
std::string titleOf(std::string_view text);

struct IndexPage
{
    bool found = false; // the file existed and could be read
    int startPage = 1;
    std::string title; // UTF-8; meaningful only when found
};

// Reads index.html as lines joined with CR LF (UTF-8, else Latin-1).
IndexPage readIndexHtml(const std::filesystem::path &path);

} // namespace bw::winplayer
