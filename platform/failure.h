#pragma once
// How a failure reaches the one who asked for it: the caller's error text, when it asked for
// one, and the message a user reads, which keeps the reason the layer below gave.

#include <QString>

namespace bw {

// Sets *error to text when the caller asked for the reason (error not null); answers false,
// for `return bw::setError(error, ...)`.
inline bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A failure as the user reads it: the program's own words for what failed, then, after ": ",
// why, as the layer below told it (a file layer names the path and the system's reason).
// The words alone when there is no reason to add.
inline QString withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

} // namespace bw
