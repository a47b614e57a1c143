#pragma once
// The player's file server: serves one book folder over HTTP on the loopback
// address. The request handling is split into small functions of their input
// (path, range header, file name) so that it can be checked without a server.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>

#include <optional>

namespace bw::bookplayer {

// Turns the encoded path of a request into a path relative to the book folder,
// with '.' and empty segments removed and '..' resolved. Refuses (nullopt) bad
// percent escapes, text that is not UTF-8, NUL, backslashes and any '..' that
// would climb above the book folder. "/" gives the empty path.
std::optional<QString> canonicalRequestPath(const QByteArray &encodedPath);

// The absolute path of the regular file that a request's encoded path names
// inside root, or nullopt when the path is refused, names no regular file, or
// leads (through links) outside root.
std::optional<QString> resolveRequestPath(const QString &root, const QByteArray &encodedPath);

// What a "Range" header asks of a file of the given size.
struct ByteRange
{
    enum class Kind {
        Whole,         // no range, or one this server ignores: answer the whole file
        Partial,       // answer first..last (inclusive) with 206
        Unsatisfiable, // answer 416
    };
    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 last = -1;
};

// Reads a single "bytes=" range (first-last, first-, -suffix). Several ranges,
// other units and malformed text give Whole; a range starting at or past the
// end of the file gives Unsatisfiable.
ByteRange parseByteRange(const QByteArray &header, qint64 size);

// The Content-Type of a served file, chosen by its extension (any case).
QByteArray contentTypeFor(const QString &fileName);

// What a connection may send as a request's head (request line and header lines up
// to the blank line); beyond it the server answers and closes the connection.
inline constexpr qsizetype kMaxRequestLine = 8 * 1024;
inline constexpr qsizetype kMaxRequestHead = 64 * 1024;

// Follows the bytes of one connection, request after request, and tells when a
// request line or a request's head grows beyond the limits. Requests to this server
// carry no body (GET and HEAD): every byte belongs to a head.
class RequestHeadLimit
{
public:
    enum class Verdict {
        Fine,
        RequestLineTooLong, // answered with 400
        HeadTooLarge,       // answered with 431
    };
    // The verdict once these bytes have come (it stays once it is not Fine).
    Verdict feed(const QByteArray &bytes);

private:
    Verdict m_verdict = Verdict::Fine;
    qsizetype m_lineLength = 0; // bytes of the current line, without its end
    qsizetype m_headBytes = 0;  // bytes of the current request's head
    bool m_inRequestLine = true;
};

// Whether a request's Connection header asks for the connection to be closed.
bool asksToClose(const QByteArray &connectionHeader);

// Serves one folder: GET and HEAD only, files inside the folder only. A request
// whose head is beyond the limits is answered with 400 or 431 and its connection
// closed; a request with "Connection: close" has its connection closed once answered.
class BookServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit BookServer(const QString &root, QObject *parent = nullptr);

    // Listens on 127.0.0.1 at the first port from first to last on which a
    // server starts; logs "HTTP Server start error <reason>" for each port that
    // fails. Answers the port, 0 when none was free.
    quint16 startOnFirstFreePort(quint16 first, quint16 last);

    QString root() const { return m_root; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    // Answers, then closes the connection once everything written has gone out.
    void closeAfterAnswer(QTcpSocket *socket, QIODevice *streamed = nullptr);

    QString m_root;
};

} // namespace bw::bookplayer
