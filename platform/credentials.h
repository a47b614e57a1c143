#pragma once
// The credential store: the book password and the FTP passwords live here and
// never in a file of ours. Entries are named by a service and an account.
//
// Behind it stands the desktop's Secret Service (through libsecret). When no
// Secret Service answers (no D-Bus session, no keyring daemon, a call that runs
// out of time) the entries live in this process's memory until it ends; they
// never go into a plain file. Setting BRAMWICK_CREDENTIAL_STORE=memory chooses the
// memory store from the start.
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

// Promises that the next call asks again whether a Secret Service answers, and that the
// memory store is empty.
void resetForTesting();

} // namespace bw::credentials
