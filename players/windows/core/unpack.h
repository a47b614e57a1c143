#pragma once
// Unpacking the book's zip into a folder of its own, refusing any entry that could land
// outside it.

#include "bookzip.h"

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bw::winplayer {

// The folder-relative parts of an entry name (UTF-8), or nullopt with *reason set when the
// name is refused: empty, absolute ("/x", "\x"), with a drive letter or any ":", a ".."
// part (with either slash, also ".. " and "..." that Windows reads as ".."), or a NUL.
// "." and empty parts are dropped.
std::optional<std::vector<std::string>> safeEntryPath(const std::string &name, std::string *reason);

// Makes a new folder "offline<n>" under `parent` that did not exist before (n from 0 to
// 99 first, then larger numbers); nullopt when none can be made, with *tried set to the
// first name tried.
std::optional<std::filesystem::path> makeUniqueFolder(const std::filesystem::path &parent, std::mt19937 &random,
                                                      std::filesystem::path *tried = nullptr);

struct UnpackResult
{
    int filesExtracted = 0;
    std::vector<std::string> refused; // entry names refused for where they point, or links
    std::vector<std::string> failed;  // entries that could not be read or written, with why
};

// Writes every file entry of the zip under `folder` (each through a temporary file that is
// then renamed), makes the folders the entries name, and skips refused entries.
UnpackResult unpackZip(const BookZip &zip, const std::filesystem::path &folder);

// Deletes everything inside `folder`, depth first, without following links; failures are
// ignored.
void clearFolder(const std::filesystem::path &folder);

// Clears the folder and removes it.
void removeFolder(const std::filesystem::path &folder);

// The path of a UTF-8 name (wide on Windows).
std::filesystem::path pathFromUtf8(const std::string &utf8);

} // namespace bw::winplayer
