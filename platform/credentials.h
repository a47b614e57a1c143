#pragma once
// The credential store: the book password and the FTP passwords live here and
// never in a file of ours. Entries are named by a service and an account.
//
// Behind it stands the desktop's Secret Service (through libsecret). A service of the
// form "<protocol>://<server>:<port>" (an FTP account: "ftp://ftp.example.com:21")
// names a network login: it is kept as the desktop's network passwords are, with the
// attributes "protocol", "server", "port" and "user" (the account), so that other
// tools find it by them. Any other service is kept with the attributes "service" and
// "account" (the book password: service "book password", account the settings file's
// path).
//
// When no Secret Service answers (no D-Bus session, no keyring daemon, a call that
// runs out of time) the entries live in this process's memory until it ends; they
// never go into a plain file. The first time in a run that a password can only be
// kept that way, the user is told with an alert (on the main thread). Setting
// BRAMWICK_CREDENTIAL_STORE=memory chooses the memory store from the start, and then
// nobody is told.
//
// Every call may be made from any thread; calls are served one at a time and none
// waits longer than a few seconds for the Secret Service. Secrets are never logged.

#include <QString>

#include <optional>

namespace bw::credentials {

enum class Backend { SecretService, Memory };

// Promises that the secret is kept under (service, account), replacing an earlier one;
// false only when neither store took it.
bool store(const QString &service, const QString &account, const QString &secret);

// Promises the secret kept under (service, account), nullopt when there is none.
std::optional<QString> lookup(const QString &service, const QString &account);

// Promises that no secret is kept under (service, account) any more; false when the
// Secret Service refused to remove one it holds.
bool remove(const QString &service, const QString &account);

// Promises which store serves the calls now: the Secret Service when one answered
// (asked once per run), the memory store otherwise.
Backend backend();

// Promises that the next call asks again whether a Secret Service answers, that the
// memory store is empty, and that the user is told again, as in a new run.
void resetForTesting();

} // namespace bw::credentials
