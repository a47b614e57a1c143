#pragma once
// Reads one line of an FTP server's folder listing (the answer to LIST) in the
// common server formats: UNIX "ls -l" (with or without a group column, links
// shown as "name -> target"), EPLF ("+facts<TAB>name") and MS-DOS
// ("MM-DD-YY  HH:MMAM  <DIR>|size  name").

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace bw::ftp {

struct ListEntry
{
    QByteArray name;            // the entry's name as the server sent it (no link target)
    bool canChangeInto = false; // a folder, or a link that may lead to one
    bool canRetrieve = false;   // a file, or a link that may lead to one
    qint64 size = 0;            // bytes as listed; 0 when the line gives none
    qint64 modified = 0;        // seconds since 1970, the listed time read as UTC; 0 when unknown
};

// Promises the entry that one listing line (without its line end) describes, or
// nothing for a line in no known format (a "total" line, an empty line, noise).
// A UNIX line without a year takes the year that puts its time less than 350
// days before `now` (seconds since 1970) or after it.
std::optional<ListEntry> parseListLine(QByteArrayView line, qint64 now);

} // namespace bw::ftp
