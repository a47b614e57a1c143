/*
 * Writes the entries of a zip into a folder, creates that folder under an unused name, and deletes
 * it again. unpackZip takes each entry in archive order: safeEntryPath splits its name into
 * checked parts, the parts are joined below the target folder, and the data goes through a
 * temporary file. One bad entry does not stop the others; it is listed in the result as refused or
 * failed. clearFolder and removeFolder undo the work and look at links without following them.
 */
#include "unpack.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace bw::winplayer {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters alone, so the result does not depend on the locale and UTF-8 bytes pass
// unchanged.
std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Names Windows reads as devices, whatever extension follows.
bool isDeviceName(const std::string &part)
{
    // Cuts at the first dot, not the last: "con.tar.gz" gives "CON". Blanks before the dot go too,
    // so "nul .txt" is caught as "NUL".
    std::string stem = upper(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *d : devices)
        if (stem == d)
            return true;
    // Exactly one digit may follow: "COM1" is a device, "COM10" has five characters and passes.
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9')
        return true;
    return false;
}

} // namespace

// The char8_t string tells std::filesystem that the bytes are UTF-8; a plain char string would be
// read in the system's code page on Windows.
fs::path pathFromUtf8(const std::string &utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Checks the whole name first, then splits it at either slash and judges each part. "a//./b\c.txt"
// gives "a", "b", "c.txt"; "a/../b" is refused, not resolved.
std::optional<std::vector<std::string>> safeEntryPath(const std::string &name, std::string *reason)
{
    auto refuse = [&](const char *why) -> std::optional<std::vector<std::string>> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (name.empty())
        return refuse("empty name");
    // Must be tested before the split, which drops empty parts and would turn "/x" into "x".
    if (name.front() == '/' || name.front() == '\\')
        return refuse("absolute path");
    for (unsigned char c : name) {
        if (c == ':')
            return refuse("drive letter or stream name (\":\")");
        if (c < 0x20)
            return refuse("control character in name");
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return refuse("character Windows does not allow in names");
    }
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == ".") {
            part.clear();
            return true;
        }
        // Windows drops trailing dots and blanks: ".. " and "..." name the parent too.
        if (part.find_first_not_of(". ") == std::string::npos)
            return false;
        parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush())
                return refuse("\"..\" in path");
        } else {
            part += c;
        }
    }
    // The last part has no slash after it and is still pending here; for "dir/" it is empty and is
    // dropped.
    if (!flush())
        return refuse("\"..\" in path");
    for (const std::string &p : parts)
        if (isDeviceName(p))
            return refuse("device name");
    if (parts.empty())
        return refuse("empty name");
    return parts;
}

// Tries 0 to 99 in random order, then 1000 larger random numbers, so at most 1100 names. A number
// drawn twice merely fails as taken. An error from making the parent is not examined here, as it
// shows up in the first create_directory.
std::optional<fs::path> makeUniqueFolder(const fs::path &parent, std::mt19937 &random, fs::path *tried)
{
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::vector<std::uint32_t> numbers(100);
    std::iota(numbers.begin(), numbers.end(), 0u);
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::uniform_int_distribution<std::uint32_t> wide(100, 0x7fffffff);
    for (int i = 0; i < 1000; ++i)
        numbers.push_back(wide(random));
    if (tried)
        *tried = parent / ("offline" + std::to_string(numbers.front()));
    for (std::uint32_t n : numbers) {
        const fs::path candidate = parent / ("offline" + std::to_string(n));
        // create_directory answers true only when it made the folder now.
        if (fs::create_directory(candidate, ec))
            return candidate;
        if (ec && ec != std::errc::file_exists && !fs::exists(candidate))
            return std::nullopt; // the parent refuses new folders
    }
    return std::nullopt;
}

UnpackResult unpackZip(const BookZip &zip, const fs::path &folder)
{
    UnpackResult result;
    unsigned counter = 0;
    for (const ZipEntry &entry : zip.entries()) {
        if (entry.isSymlink()) {
            result.refused.push_back(entry.name + ": symbolic link");
            continue;
        }
        std::string reason;
        const auto parts = safeEntryPath(entry.name, &reason);
        if (!parts) {
            result.refused.push_back(entry.name + ": " + reason);
            continue;
        }
        fs::path target = folder;
        for (const std::string &p : *parts)
            target /= pathFromUtf8(p);
        std::error_code ec;
        if (entry.isDirectory()) {
            fs::create_directories(target, ec);
            if (ec)
                result.failed.push_back(entry.name + ": " + ec.message());
            continue;
        }
        const fs::path dir = target.parent_path();
        fs::create_directories(dir, ec);
        // Looks at the folder without following links, so a link standing in its place makes the
        // entry fail.
        if (ec || !fs::is_directory(fs::symlink_status(dir, ec))) {
            result.failed.push_back(entry.name + ": its folder cannot be made");
            continue;
        }
        // The temporary file sits in the target's own folder so that the rename stays on one
        // volume. The counter keeps names apart within a run.
        const fs::path temp = dir / (".bw-unpack-" + std::to_string(++counter) + ".part");
        std::FILE *out = openForWriting(temp);
        if (!out) {
            result.failed.push_back(entry.name + ": " + lastSystemError());
            continue;
        }
        std::string error;
        bool ok = zip.read(
            entry, [out](const char *data, std::size_t length) { return std::fwrite(data, 1, length, out) == length; },
            &error);
        // fclose writes out what is still buffered, so a full disk may show up only here. It is
        // the left operand because the file must be closed even when reading failed; the earlier
        // error is then kept.
        if (std::fclose(out) != 0 && ok) {
            ok = false;
            error = lastSystemError();
        }
        if (ok) {
            // Replaces a file already there, so of two file entries with the same name the later
            // one wins, and both are counted.
            fs::rename(temp, target, ec);
            if (ec) {
                ok = false;
                error = ec.message();
            }
        }
        if (!ok) {
            fs::remove(temp, ec);
            result.failed.push_back(entry.name + ": " + error);
            continue;
        }
        ++result.filesExtracted;
    }
    return result;
}

void clearFolder(const fs::path &folder)
{
    // The children are listed before the first deletion, because changing a folder while iterating
    // over it may or may not affect what the iterator returns.
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    for (const fs::path &child : children) {
        const fs::file_status status = fs::symlink_status(child, ec);
        if (!ec && fs::is_directory(status)) {
            clearFolder(child);
            fs::remove(child, ec);
        } else {
            fs::remove(child, ec);
        }
    }
}

void removeFolder(const fs::path &folder)
{
    std::error_code ec;
    // A link to a folder is left alone, as is a path that does not exist.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    clearFolder(folder);
    fs::remove(folder, ec);
}

} // namespace bw::winplayer
