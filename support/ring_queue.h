// The ring of 32-bit entries that the character terminal keeps.
#pragma once

#include <cstdint>

struct QUEUE {
    int32_t *put;      // next entry to write
    int32_t *get;      // next entry to read
    int32_t capacity;  // entries
    int32_t *storage;  // owned
};

// Gives q storage for capacity entries and empties it; 0, or -1 when memory
// runs out (the record is then left with no storage and capacity 0).
int qinit(QUEUE *q, int capacity);
void qfree(QUEUE *q);
