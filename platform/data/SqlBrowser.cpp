/*
 * Finds the TCP port of a named SQL Server instance by asking the SQL Server Browser over UDP port
 * 1434, then rewrites a FreeTDS connection to use that host and port. sql_server_instance_port
 * resolves the host and connects a UDP socket to the first address that takes it. It then sends
 * the request once a second and polls for an answer in between, until the deadline. tcp_port reads
 * the port out of the reply. Failures are raised as EDatabaseError through lookup_failed, and an
 * interrupt raises ECommandStopped.
 */
#include "platform/data/SqlBrowser.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/data/CommandClock.h"
#include "platform/data/ConnectionString.h"
#include "platform/os/Interrupt.h"
#include "platform/data/DBErrors.h"

namespace data {

namespace {

std::string ascii_lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

[[noreturn]] void lookup_failed(const std::string& why) { throw EDatabaseError("Unable to connect: " + why); }

struct UdpSocket {
    int fd = -1;
    ~UdpSocket() {
        if (fd >= 0) ::close(fd);
    }
};

// The "tcp" value of a browser's answer to one instance (SVR_RESP: 0x05,
// the length in two bytes, then "ServerName;S;InstanceName;I;...;tcp;1433;;"),
// or 0 when it names none.
int tcp_port(const char* reply, std::size_t size) {
    // A reply shorter than its three-byte header, or not starting with 0x05, names no port.
    if (size < 3 || static_cast<unsigned char>(reply[0]) != 0x05) return 0;
    // The length is little-endian: bytes 0x2A 0x00 give 42. The text is then cut to the bytes
    // actually received.
    const std::size_t length = static_cast<unsigned char>(reply[1]) | static_cast<unsigned char>(reply[2]) << 8;
    const std::string text(reply + 3, std::min(size - 3, length));
    std::size_t at = 0;
    bool key = true;
    std::string name;
    // Keys and values alternate. For "ServerName;S;tcp;1433;;" the key tcp is matched in lower
    // case and 1433 is returned. The <= lets a last word with no ';' be read, since end is clamped
    // to the size.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string word = text.substr(at, end - at);
        if (key) {
            if (word.empty()) break;  // ";;" ends the instance
            name = ascii_lowercase(word);
        } else if (name == "tcp") {
            int port = 0;
            for (char c : word) {
                // Stopping once the value passes 65535, before the next digit is added, keeps the
                // int from overflowing. An empty or non-digit value gives 0.
                if (c < '0' || c > '9' || port > 65535) return 0;
                port = port * 10 + (c - '0');
            }
            return port > 0 && port <= 65535 ? port : 0;
        }
        key = !key;
        at = end + 1;
    }
    return 0;
}

}  // namespace

int sql_server_instance_port(const std::string& host, const std::string& instance, int seconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), "1434", &hints, &list); rc != 0)
        lookup_failed(std::string("the server's name cannot be resolved: ") + ::gai_strerror(rc));
    UdpSocket s;
    // Connected, so that a host where nothing listens says so at once.
    for (addrinfo* a = list; a && s.fd < 0; a = a->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor out of child processes.
        s.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s.fd >= 0 && ::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(s.fd);
            s.fd = -1;
        }
    }
    ::freeaddrinfo(list);
    if (s.fd < 0) lookup_failed(std::string("the SQL Server Browser cannot be reached: ") + std::strerror(errno));
    // The request is the byte 0x04, the instance name, then a NUL.
    std::string request(1, '\x04');
    request += instance;
    request.push_back('\0');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The buffer fits the largest length the header can state, plus the header.
    std::string reply(65535 + 3, '\0');
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        if (os::interrupt_requested())
            throw ECommandStopped(connection_stopped_text());
        // A refusal reported by send is not raised here. recv raises for any error other than
        // EINTR and EAGAIN.
        if (::send(s.fd, request.data(), request.size(), 0) < 0 && errno != ECONNREFUSED && errno != EINTR)
            lookup_failed(std::string("the SQL Server Browser cannot be reached: ") + std::strerror(errno));
        // A try a second, as the drivers do, the last one cut to the limit.
        const auto next = std::min(deadline, now + std::chrono::seconds(1));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{s.fd, POLLIN, 0};
            // The extra millisecond makes up for duration_cast rounding down, so poll does not
            // wake just short of next.
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno == EINTR) {
                // Breaking out lets the outer loop raise ECommandStopped.
                if (os::interrupt_requested()) break;
                continue;
            }
            // A timeout ends this try, and the outer loop resends.
            if (ready <= 0) break;
            const ssize_t n = ::recv(s.fd, reply.data(), reply.size(), 0);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                lookup_failed(std::string("no SQL Server Browser answers on the server (UDP port 1434): ") +
                     std::strerror(errno));
            }
            // The first datagram decides: a reply without a tcp value raises instead of waiting
            // for another.
            if (const int port = tcp_port(reply.data(), static_cast<std::size_t>(n))) return port;
            lookup_failed("the SQL Server Browser names no TCP port for the instance");
        }
    }
    // Reached only once the deadline has passed. With seconds of 0 or less, no request is sent at
    // all.
    lookup_failed("the SQL Server Browser did not tell the instance's port within " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + " (the login time-out)");
}

void with_instance_port(DriverConnection& connection, int seconds) {
    if (connection.kind != DriverKind::freetds || connection.find("Port")) return;
    const std::string* server = connection.find("Server");
    if (!server) return;
    // The first backslash splits the server: "db1\SALES" gives host db1 and instance SALES.
    const std::size_t slash = server->find('\\');
    if (slash == std::string::npos) return;
    const std::string host = server->substr(0, slash), instance = server->substr(slash + 1);
    const int number = sql_server_instance_port(host, instance, seconds);
    // The connection is changed only after the lookup succeeds, so a failure leaves it as it was.
    connection.set("Server", host);
    connection.set("Port", std::to_string(number));
}

}  // namespace data
