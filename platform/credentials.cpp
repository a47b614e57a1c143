#include "platform/credentials.h"

#include "platform/ui.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPair>
#include <QRegularExpression>
#include <QThread>
#include <QtGlobal>

#include <mutex>

// GLib's headers use the word "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace bw::credentials {

namespace {

// How long we wait for the bus and the Secret Service to say whether they are there.
constexpr guint kProbeTimeoutMs = 3000;
// How long one store, look-up or removal may take. A keyring daemon that cannot
// reach its files answers nothing for 25 s; we give up well before that.
constexpr guint kCallTimeoutMs = 8000;
// After cancelling a call that ran out of time, how long we wait for it to wind down.
constexpr guint kCancelGraceMs = 1000;

const char *const kSecretsName = "org.freedesktop.secrets";

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "com.bramwick.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// The Secret Service's own schema of network logins: the entries an FTP account's
// password lives in, found by server, port, user and protocol like any other network
// password of the desktop.
const SecretSchema *internetSchema()
{
    return secret_get_schema(SECRET_SCHEMA_TYPE_COMPAT_NETWORK);
}

// What the Secret Service keeps one entry under: its schema, the attributes that find
// it, and the label the desktop's keyring window shows (never the secret).
struct Entry
{
    const SecretSchema *schema = nullptr;
    QList<QPair<QByteArray, QByteArray>> attributes;
    QByteArray label;
};

// A service of the form "<protocol>://<server>:<port>" names a network login, whose
// account is the user name; every other service is one of our own entries.
Entry entryFor(const QString &service, const QString &account)
{
    static const QRegularExpression network(QStringLiteral(R"(^([a-z][a-z0-9+.-]*)://([^/:@\s]+):(\d{1,5})$)"));
    const QRegularExpressionMatch m = network.match(service);
    if (m.hasMatch()) {
        bool ok = false;
        const int port = m.captured(3).toInt(&ok);
        if (ok && port > 0 && port <= 65535) {
            Entry e;
            e.schema = internetSchema();
            e.attributes = {{"protocol", m.captured(1).toUtf8()},
                            {"server", m.captured(2).toUtf8()},
                            {"port", QByteArray::number(port)},
                            {"user", account.toUtf8()}};
            e.label = (account.isEmpty() ? QString() : account + QLatin1Char('@')).toUtf8() + m.captured(2).toUtf8()
                      + ':' + QByteArray::number(port) + " (" + m.captured(1).toUtf8() + ')';
            return e;
        }
    }
    Entry e;
    e.schema = schema();
    e.attributes = {{"service", service.toUtf8()}, {"account", account.toUtf8()}};
    e.label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    return e;
}

// The attributes as libsecret takes them; the table borrows the entry's bytes.
class Attributes
{
public:
    explicit Attributes(const Entry &entry) : m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        for (const auto &[name, value] : entry.attributes)
            g_hash_table_insert(m_table, const_cast<char *>(name.constData()), const_cast<char *>(value.constData()));
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table() const { return m_table; }

private:
    GHashTable *m_table;
};

enum class Probe { NotAsked, Answers, Silent };

struct State
{
    std::mutex mutex;
    Probe probe = Probe::NotAsked;
    QHash<QPair<QString, QString>, QString> memory;
    // Whether the user has been told in this run that passwords are kept only in memory.
    bool told = false;
    // The context on which every asynchronous call of ours completes. It lives for the
    // whole run: libsecret keeps objects bound to the context they were made in.
    GMainContext *context = nullptr;
};

State &state()
{
    static State s;
    return s;
}

bool memoryChosen()
{
    return qEnvironmentVariable("BRAMWICK_CREDENTIAL_STORE").compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0;
}

// Whether there is a session bus to ask at all. Without an address GLib would try to
// start one through X11, which we never want.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// One asynchronous call in flight. When we stop waiting for it, the callback that
// comes later (if ever) cleans up.
struct Pending
{
    GAsyncResult *result = nullptr;
    bool abandoned = false;
};

void onReady(GObject *, GAsyncResult *result, gpointer data)
{
    auto *pending = static_cast<Pending *>(data);
    if (pending->abandoned) {
        delete pending;
        return;
    }
    pending->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean onTimer(gpointer data)
{
    *static_cast<bool *>(data) = true;
    return G_SOURCE_REMOVE;
}

// Runs the private context until the pending call completes or the time is up.
void iterateUntil(GMainContext *context, const Pending *pending, guint timeoutMs)
{
    bool fired = false;
    GSource *timer = g_timeout_source_new(timeoutMs);
    g_source_set_callback(timer, onTimer, &fired, nullptr);
    g_source_attach(timer, context);
    while (!pending->result && !fired)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
}

// Starts an asynchronous call (start gets a cancellable, the callback and its data) on
// the private context and waits for it at most timeoutMs. Answers its result (to be
// unreferenced by the caller) or nullptr when it ran out of time.
template<class Start>
GAsyncResult *await(GMainContext *context, guint timeoutMs, Start start)
{
    auto *pending = new Pending;
    GCancellable *cancellable = g_cancellable_new();
    start(cancellable, &onReady, pending);
    iterateUntil(context, pending, timeoutMs);
    if (!pending->result) {
        g_cancellable_cancel(cancellable);
        iterateUntil(context, pending, kCancelGraceMs);
    }
    g_object_unref(cancellable);
    GAsyncResult *result = pending->result;
    if (result)
        delete pending;
    else
        pending->abandoned = true;
    return result;
}

QString takeMessage(GError *error)
{
    if (!error)
        return QStringLiteral("unknown error");
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

// The session bus connection that libsecret shares with the rest of the process would
// end the whole program when the bus goes away; ours must not.
void keepRunningWhenTheBusCloses(GMainContext *context)
{
    GAsyncResult *result = await(context, kProbeTimeoutMs, [](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        g_bus_get(G_BUS_TYPE_SESSION, c, cb, d);
    });
    if (!result)
        return;
    if (GDBusConnection *bus = g_bus_get_finish(result, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    g_object_unref(result);
}

// Asks once whether a Secret Service answers on the session bus (a running one, or one
// the bus starts on demand). Called with the state locked and the context pushed. The
// question goes over a connection of its own, so that a bus that never answers leaves
// nothing behind in the connection the rest of the process shares.
Probe probeSecretService(GMainContext *context)
{
    if (!sessionBusConfigured())
        return Probe::Silent;

    GError *error = nullptr;
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        qInfo().noquote() << QStringLiteral("No session bus for the credential store (%1).").arg(takeMessage(error));
        return Probe::Silent;
    }
    GAsyncResult *result =
        await(context, kProbeTimeoutMs, [address](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
            g_dbus_connection_new_for_address(address,
                                              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                   | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                              nullptr, c, cb, d);
        });
    g_free(address);
    if (!result)
        return Probe::Silent;
    GDBusConnection *bus = g_dbus_connection_new_for_address_finish(result, &error);
    g_object_unref(result);
    if (!bus) {
        qInfo().noquote() << QStringLiteral("No session bus for the credential store (%1).").arg(takeMessage(error));
        return Probe::Silent;
    }

    // The bus answers a ping for a name that nobody owns and nothing can start at once.
    result = await(context, kProbeTimeoutMs, [bus](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        g_dbus_connection_call(bus, kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, int(kProbeTimeoutMs), c, cb, d);
    });
    Probe answer = Probe::Silent;
    if (result) {
        GVariant *reply = g_dbus_connection_call_finish(bus, result, &error);
        g_object_unref(result);
        if (reply) {
            g_variant_unref(reply);
            answer = Probe::Answers;
        } else {
            qInfo().noquote() << QStringLiteral("No Secret Service answers (%1).").arg(takeMessage(error));
        }
    }
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);

    if (answer == Probe::Answers)
        keepRunningWhenTheBusCloses(context);
    return answer;
}

// Holds the state locked and the private context current on this thread.
class Session
{
public:
    Session() : m_lock(state().mutex)
    {
        State &s = state();
        if (!s.context)
            s.context = g_main_context_new();
        g_main_context_push_thread_default(s.context);
        if (s.probe == Probe::NotAsked && !memoryChosen()) {
            s.probe = probeSecretService(s.context);
            if (s.probe == Probe::Silent)
                qInfo().noquote() << QStringLiteral(
                    "Passwords are kept in memory for this run: no Secret Service answers.");
        }
    }
    ~Session() { g_main_context_pop_thread_default(state().context); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool useSecretService() const { return state().probe == Probe::Answers && !memoryChosen(); }
    GMainContext *context() const { return state().context; }
    QHash<QPair<QString, QString>, QString> &memory() { return state().memory; }

    // A secret went into the memory store because no Secret Service kept it: true the
    // first time in a run, when the user is to be told. Never when the memory store was
    // chosen on purpose.
    bool firstSecretKeptOnlyInMemory()
    {
        if (memoryChosen() || state().told)
            return false;
        state().told = true;
        return true;
    }

    // A call that ran out of time: the Secret Service is not asked again in this run.
    void giveUp(const char *what)
    {
        qWarning().noquote() << QStringLiteral("The Secret Service did not answer a %1 in time; passwords are kept in "
                                               "memory for the rest of this run.")
                                    .arg(QLatin1String(what));
        state().probe = Probe::Silent;
    }

private:
    std::lock_guard<std::mutex> m_lock;
};

// Tells the user, on the main thread, that the passwords of this run will be forgotten
// when it ends. Runs without the state locked: the alert may take a while.
void tellPasswordsAreKeptOnlyInMemory()
{
    const auto tell = [] {
        bw::ui::Alert alert;
        alert.messageText = QStringLiteral("Passwords will not be remembered");
        alert.informativeText = QStringLiteral("No keyring service answers, so the passwords you enter are kept only "
                                               "until the program quits. They are never written to a file.");
        bw::ui::current().runAlert(alert);
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
    else
        tell();
}

} // namespace

bool store(const QString &service, const QString &account, const QString &secret)
{
    bool tell = false;
    {
        Session session;
        const auto key = qMakePair(service, account);
        if (session.useSecretService()) {
            const Entry entry = entryFor(service, account);
            const Attributes attributes(entry);
            const QByteArray value = secret.toUtf8();
            GAsyncResult *result =
                await(session.context(), kCallTimeoutMs, [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
                    secret_password_storev(entry.schema, attributes.table(), SECRET_COLLECTION_DEFAULT,
                                           entry.label.constData(), value.constData(), c, cb, d);
                });
            if (!result) {
                session.giveUp("store");
            } else {
                GError *error = nullptr;
                const bool stored = secret_password_store_finish(result, &error);
                g_object_unref(result);
                if (stored) {
                    session.memory().remove(key);
                    return true;
                }
                qWarning().noquote() << QStringLiteral("The Secret Service did not keep the password for %1 (%2); "
                                                       "it is kept in memory for this run.")
                                            .arg(service, takeMessage(error));
            }
        }
        session.memory().insert(key, secret);
        tell = session.firstSecretKeptOnlyInMemory();
    }
    if (tell)
        tellPasswordsAreKeptOnlyInMemory();
    return true;
}

std::optional<QString> lookup(const QString &service, const QString &account)
{
    Session session;
    if (session.useSecretService()) {
        const Entry entry = entryFor(service, account);
        const Attributes attributes(entry);
        GAsyncResult *result =
            await(session.context(), kCallTimeoutMs, [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
                secret_password_lookupv(entry.schema, attributes.table(), c, cb, d);
            });
        if (!result) {
            session.giveUp("look-up");
        } else {
            GError *error = nullptr;
            gchar *found = secret_password_lookup_finish(result, &error);
            g_object_unref(result);
            if (found) {
                const QString value = QString::fromUtf8(found);
                secret_password_free(found);
                return value;
            }
            if (error)
                qWarning().noquote() << QStringLiteral("The Secret Service could not look up the password for %1 (%2).")
                                            .arg(service, takeMessage(error));
        }
    }
    const auto it = session.memory().constFind(qMakePair(service, account));
    if (it == session.memory().constEnd())
        return std::nullopt;
    return *it;
}

bool remove(const QString &service, const QString &account)
{
    Session session;
    session.memory().remove(qMakePair(service, account));
    if (!session.useSecretService())
        return true;
    const Entry entry = entryFor(service, account);
    const Attributes attributes(entry);
    GAsyncResult *result =
        await(session.context(), kCallTimeoutMs, [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
            secret_password_clearv(entry.schema, attributes.table(), c, cb, d);
        });
    if (!result) {
        session.giveUp("removal");
        return true;
    }
    GError *error = nullptr;
    secret_password_clear_finish(result, &error); // false without error: there was nothing to remove
    g_object_unref(result);
    if (error) {
        qWarning().noquote() << QStringLiteral("The Secret Service could not remove the password for %1 (%2).")
                                    .arg(service, takeMessage(error));
        return false;
    }
    return true;
}

Backend backend()
{
    Session session;
    return session.useSecretService() ? Backend::SecretService : Backend::Memory;
}

void resetForTesting()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.probe = Probe::NotAsked;
    s.memory.clear();
    s.told = false;
}

} // namespace bw::credentials
