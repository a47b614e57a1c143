/*
 * Takes a book from the program file to an unpacked folder in fixed steps: locate the zip through
 * the trailer, make the folder, unpack, check for the main movie, read the index page. The first
 * step that fails ends the run, and the result keeps what the earlier steps stored. Nothing here
 * removes the folder after a failure.
 */
#include "bookloader.h"

namespace bw::winplayer {

namespace fs = std::filesystem;

LoadedBook loadBook(const fs::path &program, const fs::path &tempParent, std::mt19937 &random)
{
    LoadedBook book;
    auto fail = [&](LoadFailure why, std::string detail) {
        book.failure = why;
        book.detail = std::move(detail);
        return book;
    };

    std::error_code ec;
    if (!fs::is_regular_file(program, ec))
        return fail(LoadFailure::NoBook, "The program file is missing.");
    ReadOnlyFile file;
    std::string error;
    if (!file.open(program, &error)) {
        book.readError = error;
        return fail(LoadFailure::ReadError, "The program file cannot be opened: " + error);
    }
    const TrailerResult trailer = readTrailer(file);
    if (!trailer.ok)
        return fail(LoadFailure::NoBook, trailer.error);

    fs::path tried;
    const auto folder = makeUniqueFolder(tempParent, random, &tried);
    if (!folder) {
        book.folderTried = tried;
        return fail(LoadFailure::CreateFolder, "The extraction folder cannot be made under the temporary folder.");
    }
    book.folder = *folder;

    BookZip zip;
    if (!zip.open(file, trailer.zipStart, trailer.zipEnd, &error))
        return fail(LoadFailure::NothingExtracted, error);
    book.unpack = unpackZip(zip, book.folder);
    // Entries that fail do not stop the book as long as one file came out; a missing main movie is
    // caught by the next test.
    if (book.unpack.filesExtracted == 0)
        return fail(LoadFailure::NothingExtracted, "No file could be unpacked from the book's zip.");
    if (!fs::is_regular_file(book.folder / kMainMovie, ec))
        return fail(LoadFailure::NoMainMovie, "The book has no main.swf at its root.");
    book.index = readIndexHtml(book.folder / kIndexPage);
    return book;
}

} // namespace bw::winplayer
