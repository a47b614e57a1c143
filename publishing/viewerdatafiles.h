#pragma once

#include <QString>

#include <span>

namespace bw::publish {

// The files of a book's data folder that the publishing steps write for the viewer. Each
// writer takes its file's name from here, as do the rule that knows an old book folder by
// its names and the test that holds this list against what the viewer reads. The data
// folder is <working folder>/data, the working folder being <project>/template, copied
// whole into the book folder when the book is packed.
enum class DataFile {
    BookInfo,
    Pages,
    Bookmarks,
    Contents,
    Issues,
    Sounds,
    HotLinks,
    Buttons,
    Videos,
    Slideshow, // the galleries of the pages (BWGallery)
    Search,
    Copyright,
    Languages,
    Script, // every other data file again, for a book opened from disk
};

// When the viewer reads a data file.
enum class ViewerRead {
    FirstView,       // over the web, before it shows the first view; the start page asks for these early
    WhenFirstNeeded, // over the web, once, when the reader first searches or opens the panel that shows it
    LanguageList,    // over the web, before the first view; it names the interface language's texts
    FromDisk,        // a book opened from disk (or whose files cannot be fetched) loads this script instead
};

struct DataFileRow
{
    DataFile file;
    const char *name;   // inside the data folder
    const char *writer; // the step that writes it
    ViewerRead read;
};

// Every data file, one row each, in the order the viewer asks for them.
std::span<const DataFileRow> dataFiles();

// The row of file.
const DataFileRow &dataFileRow(DataFile file);

// The name of file inside the data folder ("pages.xml", "languages/languages.xml").
QString dataFileName(DataFile file);

// The data folder of a working folder, and a data file in it.
QString dataFolder(const QString &workingFolder);
QString dataFilePath(const QString &workingFolder, DataFile file);

} // namespace bw::publish
