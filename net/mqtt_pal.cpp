// The MQTT client's transport: every byte moves through a non-blocking BIO.
#include "net/mqtt_client.h"

#include <climits>

namespace {

bool noSocket(BIO *socket)
{
    return !socket || socket == mqtt_no_socket();
}

int chunk(size_t bytes)
{
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

}  // namespace

// Never waits: when the BIO asks for a retry the bytes written so far are
// returned, and the caller's next pass goes on from there. Retrying at once
// would spin the GUI thread for as long as the broker does not read.
ssize_t mqtt_pal_sendall(BIO *socket, const void *buf, size_t len)
{
    if (noSocket(socket))
        return MQTT_ERROR_SOCKET_ERROR;
    const char *bytes = static_cast<const char *>(buf);
    size_t sent = 0;
    while (sent < len) {
        int written = BIO_write(socket, bytes + sent, chunk(len - sent));
        if (written > 0) {
            sent += static_cast<size_t>(written);
            continue;
        }
        if (BIO_should_retry(socket))
            break;
        return MQTT_ERROR_SOCKET_ERROR;
    }
    return static_cast<ssize_t>(sent);
}

// Reads until the BIO has nothing more now or the room is used up. A failure
// (end of stream included) after some bytes came in returns those bytes; the
// next call meets the failure again and reports it.
ssize_t mqtt_pal_recvall(BIO *socket, void *buf, size_t bufsz)
{
    if (noSocket(socket))
        return MQTT_ERROR_SOCKET_ERROR;
    char *bytes = static_cast<char *>(buf);
    size_t received = 0;
    while (received < bufsz) {
        int got = BIO_read(socket, bytes + received, chunk(bufsz - received));
        if (got > 0) {
            received += static_cast<size_t>(got);
            continue;
        }
        if (BIO_should_retry(socket) || received > 0)
            break;
        return MQTT_ERROR_SOCKET_ERROR;
    }
    return static_cast<ssize_t>(received);
}
