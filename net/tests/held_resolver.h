#pragma once
// A resolver that answers only when the test lets it: the lookup of a slow
// DNS server. Its answer for any name is 127.0.0.1.

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "net/host_lookup.h"

class HeldResolver {
public:
    explicit HeldResolver(int answer) : m_answer(answer) {}
    TavResolver table() { return {this, resolve}; }
    void release() { m_released.store(true); }
    bool asked() const { return m_asked.load(); }
    // The lookup's thread is done with the resolver.
    bool returned() const { return m_returned.load(); }
    // The name asked for, once asked() holds.
    std::string name() const { return m_name; }

private:
    static int resolve(void *context, const char *host, in_addr *address)
    {
        auto *self = static_cast<HeldResolver *>(context);
        self->m_name = host;
        self->m_asked.store(true);
        while (!self->m_released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        inet_pton(AF_INET, "127.0.0.1", address);
        int answer = self->m_answer;
        self->m_returned.store(true);
        return answer;
    }
    int m_answer;
    std::string m_name;
    std::atomic<bool> m_asked{false}, m_released{false}, m_returned{false};
};
