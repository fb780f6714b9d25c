#include "support/ring_queue.h"

#include <cstdlib>

int qinit(QUEUE *q, int capacity)
{
    if (capacity < 0)
        return -1;
    if (capacity != q->capacity || (!q->storage && capacity > 0)) {
        std::free(q->storage);
        q->storage = nullptr;
        q->storage = static_cast<int32_t *>(std::malloc(static_cast<size_t>(capacity) * 4));
        if (!q->storage && capacity > 0) {
            // Capacity 0 with no storage: a later qinit of the same size must
            // allocate again rather than report success over no storage.
            q->capacity = 0;
            q->put = q->get = nullptr;
            return -1;
        }
        q->capacity = capacity;
    }
    q->put = q->storage;
    q->get = q->storage;
    return 0;
}

void qfree(QUEUE *q)
{
    std::free(q->storage);
    q->storage = nullptr;
    q->put = q->get = nullptr;
    q->capacity = 0;
}
