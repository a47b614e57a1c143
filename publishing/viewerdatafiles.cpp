/*
 * Keeps the fixed table of the viewer's data files and builds their names and paths from it.
 * Lookups use the enum value directly as the row number, and a check at compile time keeps the
 * table and the enum in step. Paths are put together from the working folder without touching the
 * disk.
 */
#include "viewerdatafiles.h"

#include <array>

namespace bw::publish {

namespace {

// A new data file needs its enumerator and its row at the same position. The name may include a
// subfolder, and one writer may stand in several rows.
constexpr std::array kRows{
    DataFileRow{DataFile::BookInfo, "bookinfo.xml", "BWFlashConfigExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Pages, "pages.xml", "BWFlashPagesExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Bookmarks, "bookmarks.xml", "BWFlashBookmarkExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Contents, "contents.xml", "BWFlashContentExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Issues, "issues.xml", "BWFlashConfigExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Sounds, "sounds.xml", "BWFlashAudioExport", ViewerRead::FirstView},
    DataFileRow{DataFile::HotLinks, "hotlinks.xml", "BWFlashWeblinkExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Buttons, "buttons.xml", "BWFlashButtonExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Videos, "videos.xml", "BWFlashVideoExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Slideshow, "slideshow.xml", "BWFlashGalleryExport", ViewerRead::FirstView},
    DataFileRow{DataFile::Search, "search.xml", "BWFlashPagesExport", ViewerRead::WhenFirstNeeded},
    DataFileRow{DataFile::Copyright, "copyright.xml", "BWFlashConfigExport", ViewerRead::WhenFirstNeeded},
    DataFileRow{DataFile::Languages, "languages/languages.xml", "BWFlashConfigExport", ViewerRead::LanguageList},
    DataFileRow{DataFile::Script, "data.js", "BWFlashConfigExport", ViewerRead::FromDisk},
};

// A row for every file, in the file's own place: dataFileRow() is an index.
constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].file) != i)
            return false;
    // Script has to stay the last enumerator, as the count is taken from it: its value 13 calls
    // for 14 rows.
    return kRows.size() == static_cast<std::size_t>(DataFile::Script) + 1;
}
static_assert(rowsInOrder(), "one row per data file, in the order of DataFile");

} // namespace

std::span<const DataFileRow> dataFiles()
{
    return kRows;
}

const DataFileRow &dataFileRow(DataFile file)
{
    // There is no range check, so file must be one of the enumerators.
    return kRows[static_cast<std::size_t>(file)];
}

QString dataFileName(DataFile file)
{
    return QLatin1String(dataFileRow(file).name);
}

QString dataFolder(const QString &workingFolder)
{
    return workingFolder + QStringLiteral("/data");
}

QString dataFilePath(const QString &workingFolder, DataFile file)
{
    // For "/book/template" and DataFile::Languages this gives
    // "/book/template/data/languages/languages.xml".
    return dataFolder(workingFolder) + QLatin1Char('/') + dataFileName(file);
}

} // namespace bw::publish
