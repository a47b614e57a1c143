#pragma once
// What the process needs from its environment before Qt starts, on any Linux desktop,
// container or CI machine.

#include <QByteArray>

namespace bw::app {

// Where no runtime folder is set (root, containers, cron), the run gets the private one that
// Qt itself would fall back to, made once with owner-only access, so that the editor's socket
// has the same home in every run and Qt has nothing to warn about. A folder of that name that
// is not this user's own private folder is not taken: then nothing changes.
// Answers the folder set, or nothing when the environment already named one or none was taken.
QByteArray providePrivateRuntimeFolder();

// The web engine refuses to start its sandbox for root. Run as root, the editor's web views
// run without it, as the book player's do, and the user is told so once on standard error;
// answers whether it was switched off here.
bool allowWebEngineAsRoot();

} // namespace bw::app
