// bench_server: the loopback server that the client benchmarks talk to, in a process of its own so
// that its work is not counted against the client. It answers from memory, one thread per
// connection with blocking sockets and large buffers, so that it is never the slower end:
//
//   GET  /api/files/my             a listing of the current number of files (50 at start)
//   GET  /api/files/shared-with-me, /api/folders/tree   empty lists
//   POST /bench/files?count=N      sets the number of files that the listing holds
//   POST /api/files/upload         reads and drops the body; answers 201 with its size
//   GET  /api/pdf/download/N       a PDF result of N bytes, streamed (the token is the size)
//   POST /bench/open?size=S        the listing holds one file of S bytes, open.pdf with id 1
//   GET  /api/files/1/download     that file's S bytes, streamed
//
// It listens on 127.0.0.1 with a port of the system's choice, prints "port N" once it listens,
// and ends when its standard input closes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 1 << 20;
const std::string resultPath = "/api/pdf/download/";

std::atomic<int> listedFiles{50};
std::atomic<long long> openedSize{-1}; // from /bench/open: the listing is the one file to open
std::mutex listingsMutex;
std::map<int, std::string> listings;

// The records look like the hub's: names of mixed types and lengths, some shared, some locked.
// Built once for each count and kept (a listing is never dropped, so what this returns stays).
const std::string& listing(int count) {
    std::scoped_lock lock(listingsMutex);
    auto found = listings.find(count);
    if (found != listings.end())
        return found->second;
    static const char* const extensions[] = {"pdf", "xlsx", "docx", "png", "pptx", "zip", "txt"};
    QJsonArray files;
    for (int i = 0; i < count; ++i) {
        QJsonObject file{
            {QStringLiteral("id"), i + 1},
            {QStringLiteral("filename"), QStringLiteral("Quarterly report %1 - final.%2")
                                             .arg(i + 1, 6, 10, QLatin1Char('0'))
                                             .arg(QLatin1String(extensions[i % 7]))},
            {QStringLiteral("file_size"), qint64(i) * 7919 % 50'000'000},
            {QStringLiteral("mime_type"), QStringLiteral("application/octet-stream")},
            {QStringLiteral("owner_id"), 2},
            {QStringLiteral("is_locked"), i % 11 == 0 ? 1 : 0},
            {QStringLiteral("permission_type"), QStringLiteral("owner")},
            {QStringLiteral("created_at"), QStringLiteral("2024-03-01T09:30:00Z")},
            {QStringLiteral("updated_at"), QStringLiteral("2024-03-01T09:30:00Z")},
        };
        if (i % 3 == 0)
            file.insert(QStringLiteral("owner_name"), QStringLiteral("Ana Ruiz"));
        files.append(file);
    }
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson(QJsonDocument::Compact);
    return listings.emplace(count, body.toStdString()).first->second;
}

bool sendAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// Streams `size` zero bytes as the body of a 200 of `type`.
bool sendZeros(int socket, long long size, const char* type) {
    static const std::string zeros(kBufferSize, '\0');
    const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type +
                             "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    bool ok = sendAll(socket, head.data(), head.size());
    while (ok && size > 0) {
        const size_t part = size_t(std::min<long long>(size, (long long)zeros.size()));
        ok = sendAll(socket, zeros.data(), part);
        size -= (long long)part;
    }
    return ok;
}

bool answer(int socket, int status, const std::string& body,
            const char* type = "application/json") {
    const char* reason = status == 200 ? "OK" : status == 201 ? "Created" : "Not Found";
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                             "\r\nContent-Type: " + type +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Apart: a listing of a million files is not copied behind its head before its first byte.
    return sendAll(socket, head.data(), head.size()) && sendAll(socket, body.data(), body.size());
}

std::string headerValue(const std::string& head, const char* name) {
    const std::string key = std::string("\r\n") + name + ":";
    for (size_t at = 0; (at = head.find("\r\n", at)) != std::string::npos; at += 2) {
        if (strncasecmp(head.c_str() + at, key.c_str(), key.size()) != 0)
            continue;
        size_t begin = at + key.size();
        while (begin < head.size() && head[begin] == ' ')
            ++begin;
        return head.substr(begin, head.find("\r\n", begin) - begin);
    }
    return {};
}

long long queryNumber(const std::string& target, const char* name) {
    const std::string key = std::string(name) + "=";
    const size_t at = target.find(key);
    return at == std::string::npos ? -1 : std::atoll(target.c_str() + at + key.size());
}

// Serves one connection's requests until the client closes it.
void serve(int socket) {
    // Not filled: a connection that carries one small request touches a page of it at most.
    const std::unique_ptr<char[]> chunk(new char[kBufferSize]);
    std::string buffer;
    for (;;) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(socket, chunk.get(), kBufferSize, 0);
            if (got <= 0) {
                ::close(socket);
                return;
            }
            buffer.append(chunk.get(), size_t(got));
        }
        const std::string head = buffer.substr(0, end + 2);
        buffer.erase(0, end + 4);
        const std::string method = head.substr(0, head.find(' '));
        const size_t targetBegin = method.size() + 1;
        const std::string target =
            head.substr(targetBegin, head.find(' ', targetBegin) - targetBegin);
        const std::string path = target.substr(0, target.find('?'));

        if (headerValue(head, "Expect") == "100-continue" &&
            !sendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n", 25))
            break;
        long long remaining = std::atoll(headerValue(head, "Content-Length").c_str());
        const long long bodySize = remaining;
        const size_t buffered = size_t(std::min<long long>(remaining, (long long)buffer.size()));
        buffer.erase(0, buffered);
        remaining -= (long long)buffered;
        while (remaining > 0) {
            const ssize_t got =
                ::recv(socket, chunk.get(),
                       size_t(std::min<long long>(remaining, (long long)kBufferSize)), 0);
            if (got <= 0) {
                ::close(socket);
                return;
            }
            remaining -= got;
        }

        bool ok = true;
        if (method == "GET" && path == "/api/files/my" && openedSize >= 0) {
            ok = answer(socket, 200,
                        R"({"files":[{"id":1,"filename":"open.pdf","file_size":)" +
                            std::to_string(openedSize) +
                            R"(,"updated_at":"2024-03-01T09:30:00Z"}]})");
        } else if (method == "GET" && path == "/api/files/my") {
            ok = answer(socket, 200, listing(listedFiles));
        } else if (method == "POST" && path == "/bench/open") {
            openedSize = std::max(0LL, queryNumber(target, "size"));
            ok = answer(socket, 200, "{}");
        } else if (method == "GET" && path == "/api/files/1/download" && openedSize >= 0) {
            ok = sendZeros(socket, openedSize, "application/pdf");
        } else if (method == "GET" && path == "/api/files/shared-with-me") {
            ok = answer(socket, 200, R"({"files":[]})");
        } else if (method == "GET" && path == "/api/folders/tree") {
            ok = answer(socket, 200, R"({"folders":[]})");
        } else if (method == "POST" && path == "/bench/files") {
            listedFiles = int(std::max(0LL, queryNumber(target, "count")));
            listing(listedFiles); // built now, not while a benchmark waits for it
            ok = answer(socket, 200, "{}");
        } else if (method == "POST" && path == "/api/files/upload") {
            ok = answer(socket, 201, R"({"files":[],"received":)" + std::to_string(bodySize) + "}");
        } else if (method == "GET" && path.rfind(resultPath, 0) == 0) {
            ok = sendZeros(socket, std::max(0LL, std::atoll(path.c_str() + resultPath.size())),
                           "application/pdf");
        } else {
            ok = answer(socket, 404, R"({"error":"Not found"})");
        }
        if (!ok)
            break;
    }
    ::close(socket);
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(server, 64) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("bench_server");
        return 1;
    }
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    // The benchmark that started it closes our standard input when it is done, or dies.
    std::thread([] {
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
        std::_Exit(0);
    }).detach();

    for (;;) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0)
            continue;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::thread(serve, client).detach();
    }
}
