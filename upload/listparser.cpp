/*
 * Reads one line of an FTP directory listing into a ListEntry, or answers nothing when the line
 * fits no known form. The first character picks the parser: "+" for EPLF, a digit for the MS-DOS
 * style, anything else for the Unix style. The parsers work on views into the caller's bytes and
 * copy only the name. Times become seconds since 1970, with listed clock times taken as UTC. No
 * state is kept between lines; the current time is passed in and serves Unix dates that lack a
 * year.
 */
#include "upload/listparser.h"

#include <limits>
#include <vector>
#include <cstring>

namespace bw::ftp {
namespace {

bool isDigits(QByteArrayView s)
{
    // Empty text is no number, so callers cannot take a missing column for 0.
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

qint64 toNumber(QByteArrayView s)
{
    qint64 n = 0;
    for (char c : s) {
        // Up to this bound n * 10 + 9 still fits into qint64. The text must hold digits only,
        // which callers check with isDigits() or by how they cut the field.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            return n; // absurd sizes stop growing instead of overflowing
        n = n * 10 + (c - '0');
    }
    return n;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01 this gives year 1969, era 4, year of era 369, day of year 306
    // and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted by 399 to round down: year -1
    // falls into era -1.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

qint64 utcSeconds(qint64 year, int month, int day, int hour = 0, int minute = 0)
{
    // The day is simply added, so a day past the month's end runs on: 31 February of a common year
    // counts as 3 March.
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60;
}

qint64 yearOf(qint64 seconds)
{
    // Good enough for choosing a starting year: walk from an estimate.
    qint64 y = 1970 + seconds / (365 * 86400 + 86400 / 4);
    // The two loops correct the estimate in either direction until seconds lies between the first
    // of January of y and that of y + 1.
    while (utcSeconds(y, 1, 1) > seconds)
        --y;
    while (utcSeconds(y + 1, 1, 1) <= seconds)
        ++y;
    return y;
}

// 1..12 for a three-letter month name in any case, else 0.
int monthNumber(QByteArrayView s)
{
    static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        bool same = true;
        // Setting bit 0x20 turns ASCII capitals into small letters. The size test above makes the
        // three reads valid.
        for (int k = 0; k < 3; ++k)
            same = same && (s[k] | 0x20) == names[i][k];
        if (same)
            return i + 1;
    }
    return 0;
}

// "HH:MM" or "H:MM" -> hour and minute.
bool parseClock(QByteArrayView s, int &hour, int &minute)
{
    const qsizetype colon = s.indexOf(':');
    // One or two digits before the colon and exactly two after it: "9:05" passes, "9:5" does not.
    if (colon < 1 || colon > 2 || s.size() != colon + 3)
        return false;
    if (!isDigits(s.first(colon)) || !isDigits(s.sliced(colon + 1)))
        return false;
    hour = int(toNumber(s.first(colon)));
    minute = int(toNumber(s.sliced(colon + 1)));
    // hour and minute are already written when this answers false, so callers must not use them
    // then.
    return hour < 24 && minute < 60;
}

// A column as offsets into the line, end not included. Offsets rather than text let parseUnix()
// find where the name begins after the last date column.
struct Token
{
    qsizetype begin;
    qsizetype end;
};

std::optional<ListEntry> parseEplf(QByteArrayView line)
{
    const qsizetype tab = line.indexOf('\t');
    // A tab at 0 would make the length below negative, and a tab at the end leaves no name. In
    // "+r,s280\tnotes" the facts are "r" and "s280" and the name is "notes".
    if (tab < 1 || tab + 1 >= line.size())
        return std::nullopt;
    ListEntry entry;
    entry.name = line.sliced(tab + 1).toByteArray();
    QByteArrayView facts = line.sliced(1, tab - 1);
    while (!facts.isEmpty()) {
        qsizetype comma = facts.indexOf(',');
        const QByteArrayView fact = comma < 0 ? facts : facts.first(comma);
        facts = comma < 0 ? QByteArrayView() : facts.sliced(comma + 1);
        // A comma before the tab or two in a row give an empty fact, which has no first character
        // to read.
        if (fact.isEmpty())
            continue;
        const QByteArrayView value = fact.sliced(1);
        switch (fact[0]) {
        case '/':
            entry.canChangeInto = true;
            break;
        case 'r':
            entry.canRetrieve = true;
            break;
        case 's':
            if (isDigits(value))
                entry.size = toNumber(value);
            break;
        case 'm':
            if (isDigits(value))
                entry.modified = toNumber(value);
            break;
        default:
            break;
        }
    }
    return entry;
}

std::optional<ListEntry> parseUnix(QByteArrayView line, qint64 now)
{
    if (!std::strchr("bcdlps-", line[0]))
        return std::nullopt;
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < line.size();) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        const qsizetype begin = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        tokens.push_back({begin, i});
        if (tokens.size() > 12)
            break; // the columns before the name are never that many
    }
    auto text = [&](std::size_t k) { return line.sliced(tokens[k].begin, tokens[k].end - tokens[k].begin); };
    // The number of columns before the date varies, so the month is searched for, not expected at
    // a fixed place. It counts only with a number before it, a day after it and then a year or a
    // clock time. The first fit from the left wins, so a date inside the file name is not reached.
    for (std::size_t j = 2; j + 2 < tokens.size(); ++j) {
        const int month = monthNumber(text(j));
        if (!month || !isDigits(text(j - 1)) || !isDigits(text(j + 1)) || text(j + 1).size() > 2)
            continue;
        const int day = int(toNumber(text(j + 1)));
        if (day < 1 || day > 31)
            continue;
        const QByteArrayView when = text(j + 2);
        qint64 modified = 0;
        int hour = 0;
        int minute = 0;
        if (when.size() == 4 && isDigits(when)) {
            modified = utcSeconds(toNumber(when), month, day);
        } else if (parseClock(when, hour, minute)) {
            // Without a year, the first one from last year on is taken that puts the time less
            // than 350 days back. If now is 10 January 2024, "Dec 30" stays in 2023, while "Jan
            // 20" of 2023 is about 355 days old and moves to 2024, slightly ahead of now.
            qint64 year = yearOf(now) - 1;
            while (now - utcSeconds(year, month, day, hour, minute) >= 350 * 86400)
                ++year;
            modified = utcSeconds(year, month, day, hour, minute);
        } else {
            continue;
        }
        // Skips exactly one space, so further leading spaces stay part of the name.
        const qsizetype nameBegin = tokens[j + 2].end + 1;
        if (nameBegin >= line.size())
            return std::nullopt;
        ListEntry entry;
        QByteArrayView name = line.sliced(nameBegin);
        switch (line[0]) {
        case 'd':
            entry.canChangeInto = true;
            break;
        case '-':
            entry.canRetrieve = true;
            break;
        case 'l': {
            // The line does not tell whether a link leads to a folder or a file, so both are
            // allowed. Of "a -> b" only "a" is kept as the name.
            entry.canChangeInto = entry.canRetrieve = true;
            const qsizetype arrow = name.indexOf(QByteArrayView(" -> "));
            if (arrow > 0)
                name = name.first(arrow);
            break;
        }
        // Devices, pipes and sockets are listed with neither flag set.
        default:
            break;
        }
        if (name.isEmpty())
            return std::nullopt;
        entry.name = name.toByteArray();
        entry.size = toNumber(text(j - 1));
        entry.modified = modified;
        return entry;
    }
    return std::nullopt;
}

// "MM-DD-YY[YY]  HH:MM[AM|PM]  <DIR>|size  name"
std::optional<ListEntry> parseMsDos(QByteArrayView line)
{
    qsizetype i = 0;
    // Takes the characters accept() allows and moves the shared position i past them. The result
    // may be empty, so each caller checks its size or content.
    auto field = [&](auto accept) {
        const qsizetype begin = i;
        while (i < line.size() && accept(line[i]))
            ++i;
        return line.sliced(begin, i - begin);
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto skipSpaces = [&] {
        const qsizetype begin = i;
        while (i < line.size() && line[i] == ' ')
            ++i;
        return i > begin;
    };
    const QByteArrayView month = field(digit);
    // The order matters: the bounds test comes before line[i++], which reads the dash and steps
    // over it.
    if (month.size() != 2 || i >= line.size() || line[i++] != '-')
        return std::nullopt;
    const QByteArrayView day = field(digit);
    if (day.size() != 2 || i >= line.size() || line[i++] != '-')
        return std::nullopt;
    const QByteArrayView yearText = field(digit);
    if ((yearText.size() != 2 && yearText.size() != 4) || !skipSpaces())
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    const QByteArrayView clock = field([](char c) { return (c >= '0' && c <= '9') || c == ':'; });
    if (!parseClock(clock, hour, minute))
        return std::nullopt;
    if (i + 1 < line.size() && (line[i + 1] | 0x20) == 'm' && ((line[i] | 0x20) == 'a' || (line[i] | 0x20) == 'p')) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Without a suffix the hour is taken
        // as a 24-hour one.
        hour = hour % 12 + ((line[i] | 0x20) == 'p' ? 12 : 0);
        i += 2;
    }
    if (!skipSpaces())
        return std::nullopt;
    ListEntry entry;
    const QByteArrayView kind = field([](char c) { return c != ' '; });
    if (kind == QByteArrayView("<DIR>")) {
        entry.canChangeInto = true;
    } else if (isDigits(kind)) {
        entry.canRetrieve = true;
        entry.size = toNumber(kind);
    } else {
        return std::nullopt;
    }
    if (!skipSpaces() || i >= line.size())
        return std::nullopt;
    // The rest of the line is the name, with its inner spaces.
    entry.name = line.sliced(i).toByteArray();
    const int m = int(toNumber(month));
    const int d = int(toNumber(day));
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    qint64 year = toNumber(yearText);
    // Two digits cover 1970 to 2069: 69 gives 2069 and 70 gives 1970.
    if (yearText.size() == 2)
        year += year < 70 ? 2000 : 1900;
    entry.modified = utcSeconds(year, m, d, hour, minute);
    return entry;
}

} // namespace

std::optional<ListEntry> parseListLine(QByteArrayView line, qint64 now)
{
    // Line ends go first, since the parsers take the rest of the line as the name and would keep a
    // "\r" in it.
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    // The parsers read line[0] without a test and rely on this check.
    if (line.size() < 2)
        return std::nullopt;
    if (line[0] == '+')
        return parseEplf(line);
    if (line[0] >= '0' && line[0] <= '9')
        return parseMsDos(line);
    return parseUnix(line, now);
}

} // namespace bw::ftp
