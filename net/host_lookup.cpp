/*
 * Looks up a host's IPv4 address on a detached thread, so the caller polls instead of blocking.
 * start() gives the thread copies of the resolver and name plus a shared state, which the thread
 * fills before raising its done flag. Until finished() sees that flag, result() reports failure
 * and address() is zero. Calling reset() or start() again drops the old state, so a late answer
 * cannot reach a newer lookup.
 */
#include "net/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

struct TavHostLookup::State {
    std::atomic<bool> done{false};
    // Written by the lookup's thread before done is set, read after.
    int result = kLookupFailed;
    in_addr address{};
};

namespace {

int systemResolve(void *, const char *host, in_addr *address)
{
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return kLookupFailed;
    int result = kLookupNoAddress;
    // Only the first entry is considered; a successful query without a usable one stays
    // kLookupNoAddress.
    if (found && found->ai_addr && found->ai_addrlen >= sizeof(struct sockaddr_in)) {
        *address = reinterpret_cast<struct sockaddr_in *>(found->ai_addr)->sin_addr;
        result = kLookupFound;
    }
    if (found)
        freeaddrinfo(found);
    return result;
}

const TavResolver kSystemResolver = {nullptr, systemResolve};

}  // namespace

const TavResolver &tavSystemResolver()
{
    return kSystemResolver;
}

TavHostLookup::TavHostLookup() = default;
TavHostLookup::~TavHostLookup() = default;

bool TavHostLookup::start(const TavResolver &resolver, const std::string &host)
{
    reset();
    auto state = std::make_shared<State>();
    try {
        // The thread holds the state, so an answer that comes after the
        // connection let go of the lookup still has somewhere to go.
        std::thread([state, resolver, host] {
            in_addr address{};
            int result = resolver.resolve ? resolver.resolve(resolver.context, host.c_str(), &address) : kLookupFailed;
            state->result = result;
            state->address = address;
            // Pairs with the acquire load in finished(): whoever sees true also sees both writes
            // above.
            state->done.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error &) {
        return false;
    }
    // Set only once the thread exists, so after a failed start active() is false.
    m_state = state;
    return true;
}

void TavHostLookup::reset()
{
    m_state.reset();
}

bool TavHostLookup::active() const
{
    return m_state != nullptr;
}

bool TavHostLookup::finished() const
{
    return m_state && m_state->done.load(std::memory_order_acquire);
}

int TavHostLookup::result() const
{
    return finished() ? m_state->result : kLookupFailed;
}

in_addr TavHostLookup::address() const
{
    return finished() ? m_state->address : in_addr{};
}
