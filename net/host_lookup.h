// Host names looked up away from the GUI thread: the system's resolver may
// wait for seconds on a slow or silent DNS server, and every window would wait
// with it. A lookup runs on a thread of its own; the connection asks on its
// ticks whether the answer is in.
#pragma once

#include <netinet/in.h>

#include <memory>
#include <string>

// Looks a name up; called on the lookup's own thread, so it touches nothing
// but its arguments and the context. The context must outlive every lookup
// started with it.
struct TavResolver {
    void *context;
    // The host's IPv4 address into *address.
    int (*resolve)(void *context, const char *host, in_addr *address);
};

// Results of TavResolver::resolve.
enum : int {
    kLookupFound = 0,
    kLookupFailed = 1,     // the name is not known, or the resolver failed
    kLookupNoAddress = 2,  // an answer without a usable IPv4 address
};

// getaddrinfo for IPv4 stream sockets.
const TavResolver &tavSystemResolver();

// One lookup at a time. Dropping or restarting it while its thread still
// waits leaves that thread to end on its own; its answer is then thrown away.
class TavHostLookup {
public:
    TavHostLookup();
    ~TavHostLookup();
    TavHostLookup(const TavHostLookup &) = delete;
    TavHostLookup &operator=(const TavHostLookup &) = delete;

    // Starts looking the host up; false (and nothing started) when no thread
    // could be made.
    bool start(const TavResolver &resolver, const std::string &host);
    // Forgets the lookup, finished or not.
    void reset();
    // A lookup was started and not yet reset.
    bool active() const;
    // Its answer is in; result and address then hold it.
    bool finished() const;
    int result() const;
    in_addr address() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
