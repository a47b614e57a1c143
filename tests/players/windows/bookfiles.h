#pragma once
// Test books: zips made with libzip (or byte by byte where libzip will not write the form
// wanted), and program files with a zip and trailer appended.

#include <QByteArray>
#include <QList>
#include <QString>

namespace bw::test {

struct ZipItem
{
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    bool symlink = false;   // unix mode 0120777 in the external attributes
    bool directory = false; // a folder entry ("name/")
};

// A zip archive of the items, in order, made with libzip; empty on failure.
QByteArray makeZip(const QList<ZipItem> &items);

// A zip whose one stored entry records its sizes and offset in ZIP64 fields and whose
// end records include the ZIP64 end record and locator.
QByteArray makeZip64(const QByteArray &name, const QByteArray &data);

// A program file: `player`, then `zip`, then the player's length as ten digits.
QByteArray appendBook(const QByteArray &player, const QByteArray &zip);

// Stand-in player bytes of the given length, carrying a zip end-record signature inside
// so that a reader that scans the whole file would be misled.
QByteArray fakePlayer(int length);

} // namespace bw::test
