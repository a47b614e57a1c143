#pragma once
// Starting a self-running book: find the zip appended to the program, unpack it into a
// new temporary folder, read the start page and title. What the window does with the
// outcome (messages, opening the book) is the front's business.

#include "indexpage.h"
#include "unpack.h"

#include <filesystem>
#include <random>
#include <string>

namespace bw::winplayer {

enum class LoadFailure {
    None,
    NoBook,           // own file missing, no trailer, trailer 0, not a number or out of range
    ReadError,        // the program file could not be opened or read
    CreateFolder,     // the extraction folder could not be made
    NothingExtracted, // the zip is damaged or no file came out of it
    NoMainMovie,      // no main.swf at the root of the unpacked book
};

struct LoadedBook
{
    LoadFailure failure = LoadFailure::None;
    std::string detail;                // why, in words, when it failed
    std::string readError;             // the system's message for ReadError
    std::filesystem::path folder;      // the extraction folder once made (also after a later failure)
    std::filesystem::path folderTried; // the folder that could not be made, for CreateFolder
    IndexPage index;                   // start page and title from index.html
    UnpackResult unpack;

    bool ok() const { return failure == LoadFailure::None; }
};

// File names the player relies on at the root of the unpacked book.
inline constexpr const char *kMainMovie = "main.swf";
inline constexpr const char *kIndexPage = "index.html";

// Reads the zip in place inside `program` and unpacks it into a new folder under `tempParent`.
LoadedBook loadBook(const std::filesystem::path &program, const std::filesystem::path &tempParent,
                    std::mt19937 &random);

} // namespace bw::winplayer
