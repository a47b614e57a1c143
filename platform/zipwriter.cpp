#include "platform/zipwriter.h"
#include "platform/failure.h"
#include "platform/zipoutput_p.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace bw::zip {

using namespace detail;

namespace {

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Lists the folder depth first, each folder's entries in the byte order of their UTF-8 names.
bool collect(const QString &folder, const QString &prefix, const QString &skipCanonical, std::vector<SourceItem> *items,
             QString *error)
{
    QDir dir(folder);
    QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    if (!dir.exists() || !dir.isReadable()) {
        setError(error, QStringLiteral("Cannot read the folder %1.").arg(nativeName(folder)));
        return false;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString &name : std::as_const(names)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            setError(error, QStringLiteral("Cannot read %1: %2.")
                                .arg(nativeName(path), QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            setError(error, QStringLiteral("Cannot pack %1: links are not packed.").arg(nativeName(path)));
            return false;
        }
        SourceItem item;
        item.path = path;
        item.mtime = st.st_mtime;
        item.size = qint64(st.st_size);
        if (S_ISDIR(st.st_mode)) {
            item.folder = true;
            item.name = prefix + name + QLatin1Char('/');
            items->push_back(item);
            if (!collect(path, item.name, skipCanonical, items, error))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            if (!skipCanonical.isEmpty() && QFileInfo(path).canonicalFilePath() == skipCanonical)
                continue; // the zip being written
            item.name = prefix + name;
            item.executable = (st.st_mode & S_IXUSR) != 0;
            items->push_back(item);
        } else {
            setError(error, QStringLiteral("Cannot pack %1: it is not a file or a folder.").arg(nativeName(path)));
            return false;
        }
    }
    return true;
}

bool sameCarrier(const Carrier *a, const std::optional<Carrier> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->path == b->path && a->head == b->head && a->headSize == b->headSize && a->tail == b->tail;
}

// The device of the folder a path lies in; -1 when it cannot be told.
qint64 deviceOfFolder(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0)
        return -1;
    return qint64(st.st_dev);
}

} // namespace

struct EarlyEntries::Data
{
    QString zipPath; // absolute
    QString staging;
    std::optional<Carrier> carrier;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::unique_ptr<ZipOutput> out; // null before open(), after a failed write and once used
    std::vector<Written> entries;
    QSet<QByteArray> names;
    QByteArray buffer = QByteArray(1 << 20, Qt::Uninitialized); // for the checksums

    // The written output when the entries are still the folder's files, as items lists them,
    // for the zip and carrier asked for: the entry written early for each item (null for the
    // rest) in *early. Else null. Either way the entries are used up.
    std::unique_ptr<ZipOutput> takeFor(const QString &path, const Carrier *wanted, const std::vector<SourceItem> &items,
                                       std::vector<const Written *> *early)
    {
        std::lock_guard lock(mutex);
        std::unique_ptr<ZipOutput> taken = std::move(out);
        if (!taken || QFileInfo(path).absoluteFilePath() != zipPath || !sameCarrier(wanted, carrier))
            return nullptr;
        // The temporary files are renamed into place: they must be on the same file system.
        const qint64 device = deviceOfFolder(staging + QStringLiteral("/."));
        if (device < 0 || deviceOfFolder(zipPath) != device || (wanted && deviceOfFolder(wanted->path) != device))
            return nullptr;
        QHash<QByteArray, size_t> itemOf;
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].folder)
                itemOf.insert(items[i].name.toUtf8(), i);
        early->assign(items.size(), nullptr);
        for (const Written &w : entries) {
            const auto found = itemOf.constFind(w.name);
            if (found == itemOf.cend() || quint64(items[*found].size) != w.size)
                return nullptr;
            (*early)[*found] = &w;
        }
        return taken;
    }
};

EarlyEntries::EarlyEntries(const QString &zipPath, const Carrier *carrier, const QString &stagingFolder)
    : d(std::make_unique<Data>())
{
    d->zipPath = QFileInfo(zipPath).absoluteFilePath();
    d->staging = stagingFolder.isEmpty() ? QFileInfo(d->zipPath).absolutePath() : QDir::cleanPath(stagingFolder);
    if (carrier)
        d->carrier = *carrier;
}

EarlyEntries::~EarlyEntries() = default;

bool EarlyEntries::open(QString *error)
{
    std::lock_guard lock(d->mutex);
    d->entries.clear();
    d->names.clear();
    auto out = std::make_unique<ZipOutput>(d->zipPath, d->carrier ? &*d->carrier : nullptr, d->cancelled, d->staging);
    const bool opened = out->open();
    if (!opened || !out->carrierFailure().isEmpty()) {
        setError(error, QStringLiteral("Cannot write the early entries of the zip file %1: %2.")
                            .arg(nativeName(d->zipPath), opened ? out->carrierFailure() : out->errorString()));
        return false;
    }
    d->out = std::move(out);
    return true;
}

bool EarlyEntries::add(const QString &entryName, const QString &filePath, QString *error)
{
    std::lock_guard lock(d->mutex);
    const auto refused = [&](const QString &why) {
        setError(error, QStringLiteral("Cannot add %1 to the zip file %2 early: %3.")
                            .arg(nativeName(filePath), nativeName(d->zipPath), why));
        return false;
    };
    if (!d->out)
        return refused(QStringLiteral("its early entries are closed"));
    SourceItem item;
    item.name = entryName;
    item.path = filePath;
    const QByteArray name = entryName.toUtf8();
    if (name.isEmpty() || name.endsWith('/') || d->names.contains(name))
        return refused(QStringLiteral("the entry name \"%1\" is no file's or is taken").arg(entryName));
    struct stat st;
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return refused(QStringLiteral("it is no file that can be read"));
    item.mtime = st.st_mtime;
    item.size = qint64(st.st_size);
    item.executable = (st.st_mode & S_IXUSR) != 0;
    // As create() packs a stored file: its checksum first, then its bytes copied by the kernel.
    Prepared p;
    if (!checksumFile(filePath, &p, d->buffer))
        return refused(QStringLiteral("it cannot be read"));
    Written w = entryOf(item, false, quint64(d->out->size()));
    w.crc = p.crc;
    w.size = w.packed = p.size;
    qint64 copied = 0;
    if (!d->out->write(localHeader(w, w.size >= kMax32)) || !d->out->append(filePath, &copied)
        || quint64(copied) != p.size) {
        // What was written of it cannot be taken back: the entries are of no more use.
        const QString why = quint64(copied) != p.size && d->out->errorString().isEmpty()
                                ? QStringLiteral("it changed while it was packed")
                                : d->out->errorString();
        d->out.reset();
        return refused(why);
    }
    d->names.insert(name);
    d->entries.push_back(std::move(w));
    return true;
}

namespace {

// The folder's items, after the checks of the folder and the zip's place; false with *error.
bool gather(const QString &zipPath, const QString &sourceFolder, std::vector<SourceItem> *items, QString *error)
{
    const QFileInfo sourceInfo(sourceFolder);
    if (sourceFolder.isEmpty() || !sourceInfo.isDir()) {
        setError(error, QStringLiteral("The folder %1 does not exist.").arg(nativeName(sourceFolder)));
        return false;
    }
    if (zipPath.isEmpty() || QFileInfo(zipPath).isDir()) {
        setError(error, QStringLiteral("Cannot write the zip file %1: it is a folder.").arg(nativeName(zipPath)));
        return false;
    }
    const QString root = QDir::cleanPath(sourceInfo.absoluteFilePath());
    if (!collect(root, QString(), QFileInfo(zipPath).canonicalFilePath(), items, error))
        return false;
    if (!QDir().mkpath(QFileInfo(zipPath).absolutePath())) {
        setError(error,
                 QStringLiteral("Cannot create the folder %1.").arg(nativeName(QFileInfo(zipPath).absolutePath())));
        return false;
    }
    return true;
}

// One run of create() once the items are known: what is prepared of each, the output, and
// the entries written so far.
class Packing
{
public:
    Packing(const QString &zipPath, std::vector<SourceItem> items, const Progress &progress, QString *error)
        : m_zipPath(zipPath), m_items(std::move(items)), m_prepared(m_items.size()), m_early(m_items.size(), nullptr),
          m_error(error)
    {
        m_state.progress = progress ? &progress : nullptr;
    }

    const std::vector<SourceItem> &items() const { return m_items; }
    // Goes on after the entries written early, where they still serve.
    void takeEarly(std::unique_ptr<ZipOutput> out, const std::vector<const Written *> &early)
    {
        m_out = std::move(out);
        if (m_out)
            m_early = early;
    }

    // Files that are not compressed already are deflated ahead, and the others' checksums
    // taken, on several threads (the first half of the progress); false with the error set.
    bool prepare()
    {
        std::vector<size_t> ahead;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const SourceItem &item = m_items[i];
            if (item.folder)
                continue;
            m_total += quint64(std::max<qint64>(item.size, 0));
            if (m_early[i])
                continue;
            m_prepared[i].deflate = !isCompressedAlready(item.name);
            if (!m_prepared[i].deflate || item.size <= kMaxDeflatedAhead)
                ahead.push_back(i);
        }
        // The longest work first, so that no thread is left with a big file at the end:
        // deflating costs far more than a checksum, and big files more than small ones.
        std::stable_sort(ahead.begin(), ahead.end(), [&](size_t a, size_t b) {
            if (m_prepared[a].deflate != m_prepared[b].deflate)
                return m_prepared[a].deflate;
            return m_items[a].size > m_items[b].size;
        });
        QString unreadable;
        if (prepareAhead(m_items, ahead, &m_prepared, &m_state, 0.5, &unreadable))
            return true;
        if (m_state.cancelled)
            return cancelled();
        setError(m_error, QStringLiteral("Cannot add %1 to the zip file %2: it cannot be read.")
                              .arg(nativeName(unreadable), nativeName(m_zipPath)));
        return false;
    }

    // The archive, written on one thread (the second half of the progress), the stored
    // files' bytes copied by the kernel; then the zip and its carrier renamed into place.
    bool write(const Carrier *carrier)
    {
        if (!m_out) {
            m_out = std::make_unique<ZipOutput>(m_zipPath, carrier, m_state.cancelled);
            if (!m_out->open()) {
                setError(m_error, QStringLiteral("Cannot write the zip file %1: %2.")
                                      .arg(nativeName(m_zipPath), m_out->errorString()));
                return false;
            }
        }
        m_written.reserve(m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i)
            if (!writeEntry(i))
                return false;
        return finish(carrier);
    }

private:
    bool cancelled()
    {
        setError(m_error, QStringLiteral("Cancelled"));
        return false;
    }
    bool failed(const QString &what, const QString &why)
    {
        m_out->cancel();
        if (m_state.cancelled)
            return cancelled();
        setError(m_error,
                 QStringLiteral("Cannot add %1 to the zip file %2: %3.").arg(what, nativeName(m_zipPath), why));
        return false;
    }
    // Headers and small data gather in memory and go out in large writes.
    bool flush()
    {
        const bool ok = m_pending.isEmpty() || m_out->write(m_pending);
        m_pending.clear();
        return ok;
    }

    bool writeEntry(size_t i)
    {
        const SourceItem &item = m_items[i];
        Prepared &p = m_prepared[i];
        Written w = entryOf(item, p.deflate, quint64(m_out->size() + m_pending.size()));
        if (const Written *e = m_early[i]) {
            // Written before: its local entry stays where it is.
            const quint32 attributes = w.attributes;
            w = *e;
            w.attributes = attributes;
        } else if (item.folder) {
            m_pending.append(localHeader(w, false));
        } else if (p.ahead) {
            w.crc = p.crc;
            w.size = p.size;
            w.packed = p.deflate ? quint64(p.data.size()) : p.size;
            const bool zip64 = w.size >= kMax32 || w.packed >= kMax32;
            m_pending.append(localHeader(w, zip64));
            if (p.deflate) {
                m_pending.append(p.data);
                p.data = QByteArray(); // written: its memory goes back
            } else {
                qint64 copied = 0;
                if (!flush() || !m_out->append(item.path, &copied))
                    return failed(nativeName(item.path), m_out->errorString());
                if (quint64(copied) != p.size)
                    return failed(nativeName(item.path), QStringLiteral("it changed while it was packed"));
            }
        } else {
            QString why;
            if (!flush() || !writeDeflatedWhileReading(item, &w, *m_out, m_state, &why))
                return failed(nativeName(item.path), why.isEmpty() ? m_out->errorString() : why);
        }
        if (m_pending.size() >= (1 << 20) && !flush())
            return failed(nativeName(item.path), m_out->errorString());
        m_done += w.size;
        m_written.push_back(std::move(w));
        if (m_state.progress && !m_state.cancelled && m_total > 0
            && !(*m_state.progress)(0.5 + 0.5 * double(m_done) / double(m_total)))
            m_state.cancelled = true;
        if (m_state.cancelled)
            return failed(nativeName(item.path), QStringLiteral("Cancelled"));
        return true;
    }

    // The central directory and the end records, then both files renamed into place.
    bool finish(const Carrier *carrier)
    {
        const quint64 directoryOffset = quint64(m_out->size() + m_pending.size());
        for (const Written &w : m_written)
            m_pending.append(centralEntry(w));
        const quint64 directorySize = quint64(m_out->size() + m_pending.size()) - directoryOffset;
        m_pending.append(endRecords(m_written.size(), directoryOffset, directorySize));
        if (m_state.progress && !m_state.cancelled && !(*m_state.progress)(1.0))
            m_state.cancelled = true;
        if (m_state.cancelled)
            return cancelled();
        if (!flush() || !m_out->commit()) {
            setError(
                m_error,
                QStringLiteral("Cannot write the zip file %1: %2.").arg(nativeName(m_zipPath), m_out->errorString()));
            return false;
        }
        QString why;
        if (!m_out->commitCarrier(&why)) {
            setError(m_error, QStringLiteral("Cannot write %1: %2").arg(nativeName(carrier->path), why));
            return false;
        }
        return true;
    }

    const QString m_zipPath;
    const std::vector<SourceItem> m_items;
    std::vector<Prepared> m_prepared;
    std::vector<const Written *> m_early; // the entry written early for each item, or null
    QString *m_error;
    ProgressState m_state;
    std::unique_ptr<ZipOutput> m_out;
    QByteArray m_pending;
    std::vector<Written> m_written;
    quint64 m_total = 0; // bytes of all files
    quint64 m_done = 0;  // bytes of the files written
};

} // namespace

bool create(const QString &zipPath, const QString &sourceFolder, QString *error, const Progress &progress,
            const Carrier *carrier, EarlyEntries *earlyEntries)
{
    // The early entries are used up on every way out.
    const auto useUp = qScopeGuard([data = earlyEntries ? earlyEntries->d.get() : nullptr] {
        if (data) {
            std::lock_guard lock(data->mutex);
            data->out.reset();
        }
    });
    std::vector<SourceItem> items;
    if (!gather(zipPath, sourceFolder, &items, error))
        return false;
    Packing packing(zipPath, std::move(items), progress, error);
    if (earlyEntries) {
        std::vector<const Written *> early;
        std::unique_ptr<ZipOutput> out = earlyEntries->d->takeFor(zipPath, carrier, packing.items(), &early);
        packing.takeEarly(std::move(out), early);
    }
    return packing.prepare() && packing.write(carrier);
}

} // namespace bw::zip
