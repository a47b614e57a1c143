// The credential store: without a Secret Service it answers at once from memory and the
// user is told once; with one (the run under tests/support/run-with-secret-service) the
// entries live in the keyring, where outside tools find them by their attributes (FTP
// accounts as network logins). Secrets never reach the log.
#include "platform/credentials.h"
#include "platform/log.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace bw;

namespace {

// Only the exact value 1 counts; an unset variable reads as an empty string and gives false, so
// the keyring tests skip themselves in an ordinary run.
bool realSecretServiceRun()
{
    return qEnvironmentVariable("BRAMWICK_TEST_SECRET_SERVICE") == QLatin1String("1");
}

// Sets environment variables for one test and puts them back afterwards.
class Environment
{
public:
    ~Environment()
    {
        // Undoes the changes newest first. If one name was set twice, say from A to B to C, the
        // saved values are A then B; walking backwards restores B and then A, so the oldest value
        // wins.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    // A nullopt value removes the variable, which differs from setting it to an empty string. The
    // previous state is saved before the change, with nullopt recording that the name was not set.
    void set(const char *name, const std::optional<QByteArray> &value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// The store's state outlives a single test, so it is reset on both sides: a test neither inherits
// entries or a chosen backend from the one before nor leaves its own behind.
class CredentialsTest : public ::testing::Test
{
protected:
    void SetUp() override { credentials::resetForTesting(); }
    void TearDown() override { credentials::resetForTesting(); }
};

// A session without a Secret Service, whichever way.
struct NoService
{
    const char *what;
    // Both optionals go straight to Environment::set(), so nullopt means the variable is absent
    // during the case, whatever the surrounding session had.
    std::optional<QByteArray> busAddress;
    std::optional<QByteArray> storeChoice;
};
// The first three cases end in memory because no bus can be reached, the last because memory was
// asked for. The alert test relies on that difference: only the last row has a storeChoice.
const NoService kNoService[] = {
    {"no session bus", std::nullopt, std::nullopt},
    {"a bus address that leads nowhere", QByteArray("unix:path=/nonexistent/bramwick/bus"), std::nullopt},
    {"a bus address that is no address", QByteArray("not an address"), std::nullopt},
    {"memory chosen", std::nullopt, QByteArray("memory")},
};

} // namespace

TEST_F(CredentialsTest, WithoutASecretServiceTheMemoryStoreAnswersAtOnce)
{
    for (const NoService &c : kNoService) {
        SCOPED_TRACE(c.what);
        Environment env;
        env.set("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        env.set("BRAMWICK_CREDENTIAL_STORE", c.storeChoice);
        // SetUp() has already reset the store, but under the old environment. This second reset
        // has to follow the env.set() calls so that the backend is chosen under this case's
        // variables.
        credentials::resetForTesting();

        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(credentials::backend(), credentials::Backend::Memory);
        EXPECT_TRUE(credentials::store(QStringLiteral("svc"), QStringLiteral("acct"), QStringLiteral("secret")));
        EXPECT_EQ(credentials::lookup(QStringLiteral("svc"), QStringLiteral("acct")), QStringLiteral("secret"));
        EXPECT_TRUE(credentials::remove(QStringLiteral("svc"), QStringLiteral("acct")));
        // lookup() returns an optional, so this checks that no entry is left, not that the secret
        // is empty.
        EXPECT_FALSE(credentials::lookup(QStringLiteral("svc"), QStringLiteral("acct")));
        // The limit covers all five calls together, including the first one, which has to settle
        // on a backend.
        EXPECT_LT(timer.elapsed(), 2000) << "no call may wait for a bus that is not there";
    }
}

TEST_F(CredentialsTest, EntriesAreKeptApartByServiceAndAccount)
{
    Environment env;
    env.set("BRAMWICK_CREDENTIAL_STORE", QByteArray("memory"));
    credentials::resetForTesting();

    using namespace credentials;
    store(QStringLiteral("book password"), QStringLiteral("/a/project.config"), QStringLiteral("one"));
    store(QStringLiteral("book password"), QStringLiteral("/b/project.config"), QStringLiteral("two"));
    store(QStringLiteral("ftp://example.com:21"), QStringLiteral("/a/project.config"), QStringLiteral("three"));
    // Same service and account as the first entry, so it replaces "one"; the entries that share
    // only the service or only the account must stay untouched.
    store(QStringLiteral("book password"), QStringLiteral("/a/project.config"), QStringLiteral("one again"));
    store(QStringLiteral("ftp://example.com:21"), QStringLiteral(""),
          QStringLiteral("")); // an empty secret is a secret

    EXPECT_EQ(lookup(QStringLiteral("book password"), QStringLiteral("/a/project.config")),
              QStringLiteral("one again"));
    EXPECT_EQ(lookup(QStringLiteral("book password"), QStringLiteral("/b/project.config")), QStringLiteral("two"));
    EXPECT_EQ(lookup(QStringLiteral("ftp://example.com:21"), QStringLiteral("/a/project.config")),
              QStringLiteral("three"));
    // An empty optional never equals a string, so this passes only if the entry with the empty
    // account and empty secret was really kept.
    EXPECT_EQ(lookup(QStringLiteral("ftp://example.com:21"), QStringLiteral("")), QStringLiteral(""));
    EXPECT_FALSE(lookup(QStringLiteral("book password"), QStringLiteral("/c/project.config")));
    // Differs from the stored service only in its capital B: names are matched case-sensitively.
    EXPECT_FALSE(lookup(QStringLiteral("Book password"), QStringLiteral("/a/project.config")));

    EXPECT_TRUE(remove(QStringLiteral("book password"), QStringLiteral("/a/project.config")));
    // Removing an entry that was never stored counts as success, so callers need not look it up
    // first.
    EXPECT_TRUE(remove(QStringLiteral("book password"), QStringLiteral("/never/stored")));
    EXPECT_FALSE(lookup(QStringLiteral("book password"), QStringLiteral("/a/project.config")));
    EXPECT_EQ(lookup(QStringLiteral("book password"), QStringLiteral("/b/project.config")), QStringLiteral("two"));

    resetForTesting();
    EXPECT_FALSE(lookup(QStringLiteral("book password"), QStringLiteral("/b/project.config")))
        << "memory ends with the run";
}

TEST_F(CredentialsTest, SecretsNeverReachTheLog)
{
    const QString secret = QStringLiteral("never-logged-5ecret");
    for (const NoService &c : kNoService) {
        SCOPED_TRACE(c.what);
        Environment env;
        env.set("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        env.set("BRAMWICK_CREDENTIAL_STORE", c.storeChoice);
        credentials::resetForTesting();
        // Created after the reset and before the calls, so the lines examined below include
        // whatever store, lookup and remove write. Their results are ignored here; only the log
        // matters.
        log::Capture capture;
        credentials::store(QStringLiteral("svc"), QStringLiteral("acct"), secret);
        credentials::lookup(QStringLiteral("svc"), QStringLiteral("acct"));
        credentials::remove(QStringLiteral("svc"), QStringLiteral("acct"));
        for (const QString &line : capture.lines())
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

TEST_F(CredentialsTest, TheUserIsToldOnceWhenPasswordsCanOnlyBeKeptInMemory)
{
    const QString secret = QStringLiteral("told-about-5ecret");
    for (const NoService &c : kNoService) {
        SCOPED_TRACE(c.what);
        Environment env;
        env.set("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        env.set("BRAMWICK_CREDENTIAL_STORE", c.storeChoice);
        credentials::resetForTesting();
        ui::ScriptedUi scripted;
        ui::CurrentScope scope(scripted);

        // Neither a failed lookup nor asking for the backend may raise the alert, although both
        // already find out that only memory is available. The first store() is what triggers it.
        credentials::lookup(QStringLiteral("svc"), QStringLiteral("acct"));
        credentials::backend();
        EXPECT_TRUE(scripted.alerts().isEmpty()) << "nothing to tell before a password is kept";

        // Three stores with different services and accounts, yet one alert at most: the notice is
        // given per run, not per entry.
        credentials::store(QStringLiteral("book password"), QStringLiteral("/a/project.config"), secret);
        credentials::store(QStringLiteral("ftp://ftp.example.com:21"), QStringLiteral("ann"), secret);
        credentials::store(QStringLiteral("book password"), QStringLiteral("/b/project.config"), secret);
        // The memory store chosen on purpose tells nobody.
        const qsizetype expected = c.storeChoice ? 0 : 1;
        // Fatal on purpose: first() below must not be called on an empty list.
        ASSERT_EQ(scripted.alerts().size(), expected);
        if (expected) {
            const ui::Alert alert = scripted.alerts().first();
            EXPECT_FALSE(alert.messageText.isEmpty());
            EXPECT_EQ(alert.defaultButton, QStringLiteral("OK"));
            EXPECT_FALSE(alert.messageText.contains(secret) || alert.informativeText.contains(secret));
        }

        // A new run tells again.
        credentials::resetForTesting();
        credentials::store(QStringLiteral("svc"), QStringLiteral("acct"), secret);
        // The scripted UI keeps its alerts across the reset, so the count adds up: 1 + 1 = 2 where
        // the user is told, and 0 where memory was chosen.
        EXPECT_EQ(scripted.alerts().size(), 2 * expected);
    }
}

// Records on which thread each alert ran.
class ThreadRecordingUi : public ui::ScriptedUi
{
public:
    // Notes the thread before handing over to ScriptedUi, which still records the alert and
    // supplies the answer, so alerts() keeps working in tests that use this class.
    int runAlert(const ui::Alert &alert) override
    {
        threads << QThread::currentThread();
        return ScriptedUi::runAlert(alert);
    }
    QList<QThread *> threads;
};

// The order carries this test: the worker stores and ends, the alert list is still empty, and only
// when the main thread runs its event loop does the alert appear.
TEST_F(CredentialsTest, APasswordKeptFromAnotherThreadIsToldOnTheMainThread)
{
    Environment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("BRAMWICK_CREDENTIAL_STORE", std::nullopt);
    credentials::resetForTesting();
    ThreadRecordingUi recording;
    ui::CurrentScope scope(recording);

    std::thread worker(
        [] { credentials::store(QStringLiteral("svc"), QStringLiteral("acct"), QStringLiteral("from a worker")); });
    // Joining first means the store has finished and the recording is no longer shared with a
    // running thread when the checks read it. It also shows that store() does not wait for the
    // main thread to show the alert, which would deadlock here.
    worker.join();
    EXPECT_EQ(credentials::lookup(QStringLiteral("svc"), QStringLiteral("acct")), QStringLiteral("from a worker"));
    EXPECT_TRUE(recording.alerts().isEmpty()) << "the worker does not show the alert itself";

    // Delivers what the worker's store() left queued for the main thread; without this call the
    // alert would never run in the test.
    QCoreApplication::processEvents();
    ASSERT_EQ(recording.threads.size(), 1);
    EXPECT_EQ(recording.threads.first(), QCoreApplication::instance()->thread());
}

// A private bus that does not answer: either its policy keeps its replies from us (our
// connection never completes), or starting the Secret Service never finishes (the bus
// waits for a program that never takes the name).
class SilentBus
{
public:
    // The kinds differ only in the bus policy. RepliesWithheld allows sending and owning names but
    // has no rule that lets messages be received; ServiceNeverStarts adds such rules, so the
    // connection succeeds and the wait moves to starting the service.
    enum Kind { RepliesWithheld, ServiceNeverStarts };
    explicit SilentBus(Kind kind)
    {
        const QString dir = test::makeTempFolder(QStringLiteral("silentbus"));
        // Makes the bus launch a sleeping program when the secrets name is wanted. Its 15 seconds
        // and the 20000 ms start limit in the configuration both outlast the 6000 ms the test
        // grants, so a quick answer can only come from the store giving up by itself.
        test::writeFile(dir + QStringLiteral("/services/org.freedesktop.secrets.service"),
                        "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 15\n");
        const QString policy =
            kind == RepliesWithheld
                ? QStringLiteral(R"(<allow send_destination="*"/><allow own="*"/>)")
                : QStringLiteral(
                    R"(<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>)");
        test::writeFile(
            dir + QStringLiteral("/bus.conf"),
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <servicedir>%1/services</servicedir>
  <limit name="service_start_timeout">20000</limit>
  <policy context="default">%2</policy>
</busconfig>
)")
                .arg(dir, policy)
                .toUtf8());
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        // With --nofork the daemon stays the direct child of m_daemon, so the destructor can stop
        // it. --print-address writes the address to standard output, which is why that channel is
        // kept apart from the discarded error output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + dir + QStringLiteral("/bus.conf"),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Waits up to 5 seconds for the start and again for the address line. If either fails, the
        // address stays empty, and the test has to check that before using it.
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = m_daemon.readLine().trimmed();
    }
    ~SilentBus()
    {
        // Asks politely first and kills after 5 seconds, so that no daemon outlives its test case.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
    QByteArray address() const { return m_address; }

private:
    QProcess m_daemon;
    QByteArray m_address;
};

TEST_F(CredentialsTest, ASecretServiceThatNeverAnswersCostsSecondsOnce)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        << "scripts/bootstrap installs dbus";
    for (const auto &[kind, what] : {std::pair{SilentBus::RepliesWithheld, "the bus withholds its replies"},
                                     std::pair{SilentBus::ServiceNeverStarts, "the service never starts"}}) {
        SCOPED_TRACE(what);
        // Declared before env, and so destroyed after it: the old bus address is back in place
        // before the daemon is stopped.
        SilentBus bus(kind);
        ASSERT_FALSE(bus.address().isEmpty());
        Environment env;
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.set("BRAMWICK_CREDENTIAL_STORE", std::nullopt);
        credentials::resetForTesting();

        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(credentials::backend(), credentials::Backend::Memory);
        // Finding out that nobody answers may take a few seconds, but this is the only call
        // allowed to.
        EXPECT_LT(timer.elapsed(), 6000);

        timer.restart();
        EXPECT_TRUE(credentials::store(QStringLiteral("svc"), QStringLiteral("acct"), QStringLiteral("kept")));
        EXPECT_EQ(credentials::lookup(QStringLiteral("svc"), QStringLiteral("acct")), QStringLiteral("kept"));
        // The clock was restarted, so this bounds store and lookup alone. It holds only if the
        // decision for memory made in backend() is remembered until the next reset.
        EXPECT_LT(timer.elapsed(), 1000) << "the silent service is not asked again";
    }
}

// ---- against a real Secret Service (run-with-secret-service) ----

class SecretServiceTest : public CredentialsTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() returns at once and keeps the test body from running; TearDown()
        // still runs and merely resets the store.
        if (!realSecretServiceRun())
            GTEST_SKIP() << "needs a Secret Service: runs under tests/support/run-with-secret-service";
        // A memory choice inherited from the environment would hide the keyring. It has to go
        // before the base SetUp() resets the store, so that the next choice of backend no longer
        // sees it.
        qunsetenv("BRAMWICK_CREDENTIAL_STORE");
        CredentialsTest::SetUp();
        // A fatal failure here also keeps the body from running, so the tests below never pass by
        // accident against the memory store.
        ASSERT_EQ(credentials::backend(), credentials::Backend::SecretService);
    }
};

TEST_F(SecretServiceTest, EntriesLiveInTheKeyring)
{
    const QString service = QStringLiteral("book password");
    const QString account = test::makeTempFolder(QStringLiteral("keyring")) + QStringLiteral("/project.config");
    // Cyrillic, an ampersand and a check mark show that the text survives the trip to the keyring
    // and back unchanged.
    const QString secret = QStringLiteral("Пароль & mot de passe ✓");

    log::Capture capture;
    ASSERT_TRUE(credentials::store(service, account, secret));
    credentials::resetForTesting(); // forgets whatever memory held
    ASSERT_EQ(credentials::backend(), credentials::Backend::SecretService);
    // Memory was emptied by the reset, so the secret can only have come from the keyring.
    EXPECT_EQ(credentials::lookup(service, account), secret);

    ASSERT_TRUE(credentials::store(service, account, QStringLiteral("replaced")));
    EXPECT_EQ(credentials::lookup(service, account), QStringLiteral("replaced"));
    EXPECT_FALSE(credentials::lookup(service, account + QStringLiteral(".other")));
    EXPECT_FALSE(credentials::lookup(QStringLiteral("ftp://example.com:21"), account));

    EXPECT_TRUE(credentials::remove(service, account));
    // Resetting again before the lookup makes sure that the entry is gone from the keyring itself
    // and not just from memory.
    credentials::resetForTesting();
    EXPECT_FALSE(credentials::lookup(service, account));
    EXPECT_TRUE(credentials::remove(service, account)) << "removing what is not there is no failure";

    // The capture spans the whole test, so both the first secret and its replacement are searched
    // for.
    for (const QString &line : capture.lines()) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("replaced"))) << line.toStdString();
    }
}

TEST_F(SecretServiceTest, CallsFromSeveralThreadsAreServedOneAtATime)
{
    const QString base = test::makeTempFolder(QStringLiteral("threads"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; base
        // is only read and outlives them, so a reference is enough.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const QString account = base + QStringLiteral("/%1-%2").arg(t).arg(i);
                // Each secret is its own account plus an exclamation mark: thread 2, round 3
                // stores "…/2-3!" under "…/2-3". A mix-up between threads would therefore show as
                // a wrong value, not just a missing one.
                credentials::store(QStringLiteral("book password"), account, account + QStringLiteral("!"));
            }
        });
    }
    // All 4 × 5 = 20 entries are checked only after every thread has ended, from the main thread.
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 5; ++i) {
            const QString account = base + QStringLiteral("/%1-%2").arg(t).arg(i);
            EXPECT_EQ(credentials::lookup(QStringLiteral("book password"), account), account + QStringLiteral("!"));
        }
}

// What an outside tool finds in the keyring for the given attributes; nullopt when it
// finds nothing.
std::optional<QString> lookUpFromOutside(const QStringList &attributes)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_FALSE(tool.isEmpty()) << "scripts/bootstrap installs libsecret-tools";
    QByteArray out;
    // Any exit code other than 0 is taken as nothing found, so a tool that fails for another
    // reason also gives nullopt.
    if (test::runProgram(tool, QStringList{QStringLiteral("lookup")} + attributes, &out) != 0)
        return std::nullopt;
    // Drops a single line end and nothing more, so other whitespace in the secret would still show
    // up in the comparison.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

TEST_F(SecretServiceTest, OutsideToolsFindTheBookPasswordAndFtpPasswordsByTheirAttributes)
{
    const QString path = test::makeTempFolder(QStringLiteral("outside")) + QStringLiteral("/project.config");
    ASSERT_TRUE(credentials::store(QStringLiteral("book password"), path, QStringLiteral("book secret ✓")));
    ASSERT_TRUE(credentials::store(QStringLiteral("ftp://ftp.outside.example:2121"), QStringLiteral("ann"),
                                   QStringLiteral("ftp secret ✓")));
    // An empty account is an anonymous login: it is still stored with a user attribute, whose
    // value is the empty string.
    ASSERT_TRUE(credentials::store(QStringLiteral("ftp://ftp.outside.example:21"), QStringLiteral(""),
                                   QStringLiteral("anonymous secret")));

    struct Case
    {
        const char *what;
        QStringList attributes;
        std::optional<QString> found;
    };
    // Each near miss changes one attribute of a stored entry, so a match on only part of the
    // attributes would be noticed. The last row shows that FTP entries are not filed under service
    // and account as well.
    const Case cases[] = {
        {"book password by service and file",
         {"service", "book password", "account", path},
         QStringLiteral("book secret ✓")},
        {"another file", {"service", "book password", "account", path + QStringLiteral(".other")}, std::nullopt},
        {"ftp account as a network login",
         {"protocol", "ftp", "server", "ftp.outside.example", "port", "2121", "user", "ann"},
         QStringLiteral("ftp secret ✓")},
        {"another user",
         {"protocol", "ftp", "server", "ftp.outside.example", "port", "2121", "user", "bob"},
         std::nullopt},
        {"another port",
         {"protocol", "ftp", "server", "ftp.outside.example", "port", "990", "user", "ann"},
         std::nullopt},
        {"anonymous login",
         {"protocol", "ftp", "server", "ftp.outside.example", "port", "21", "user", ""},
         QStringLiteral("anonymous secret")},
        {"not under our own attributes", {"service", "ftp://ftp.outside.example:2121", "account", "ann"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lookUpFromOutside(c.attributes), c.found);
    }

    // And the program finds them again after forgetting everything it held.
    credentials::resetForTesting();
    EXPECT_EQ(credentials::lookup(QStringLiteral("ftp://ftp.outside.example:2121"), QStringLiteral("ann")),
              QStringLiteral("ftp secret ✓"));
    EXPECT_TRUE(credentials::remove(QStringLiteral("ftp://ftp.outside.example:2121"), QStringLiteral("ann")));
    EXPECT_EQ(lookUpFromOutside({"protocol", "ftp", "server", "ftp.outside.example", "port", "2121", "user", "ann"}),
              std::nullopt);
    // Same server as the removed login but another port and user, so removal has to match on all
    // attributes, not just the host.
    EXPECT_EQ(lookUpFromOutside({"protocol", "ftp", "server", "ftp.outside.example", "port", "21", "user", ""}),
              QStringLiteral("anonymous secret"))
        << "removing one login leaves the others";
}
