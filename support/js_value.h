// JSON value records: reference-counted values, arrays and objects whose
// members live in a byte trie, so that lookup never compares names and
// members come out in a fixed order (bytes ascending, a name after the longer
// names it begins: ab, a, b).
#pragma once

#include <cstddef>
#include <cstdint>

enum js_value_kind {
    JS_VALUE_NULL = 1,
    JS_VALUE_BOOL = 2,
    JS_VALUE_INT = 3,
    JS_VALUE_FLOAT = 4,
    JS_VALUE_STRING = 5,
    JS_VALUE_ARRAY = 6,
    JS_VALUE_OBJECT = 7,
};

struct js_member_node;
struct js_value_s;

union js_value_u {
    int32_t integer;          // integers, and booleans as 0 or 1
    float real;               // single precision
    char *text;               // owned, zero-terminated
    js_value_s **elements;    // owned table of capacity slots
    js_member_node *members;  // owned trie root
};

// The count sits beside the kind so that the record packs into 24 bytes.
struct js_value_s {
    int32_t kind;
    int32_t refcount;
    js_value_u value;
    int32_t capacity;  // arrays: slots in the element table
    int32_t length;    // arrays: elements in use
};

// Creation: a new record with one reference, or none when memory runs out.
js_value_s *js_value_new_int(int32_t value);
js_value_s *js_value_new_float(float value);
js_value_s *js_value_new_bool(int value);
js_value_s *js_value_new_string(const char *text);
// A string value holding a copy of length bytes (which need no terminator).
js_value_s *js_value_new_string_bytes(const char *bytes, size_t length);
js_value_s *js_value_new_array(int capacity);
js_value_s *js_value_new_object();
// The one shared null value: never allocated, counted or freed.
js_value_s *js_value_null();

// Reading; each accepts none and a value of another kind (the fallback).
int32_t js_value_int(const js_value_s *value);
float js_value_float(const js_value_s *value);
bool js_value_bool(const js_value_s *value);
const char *js_value_string(const js_value_s *value);
int js_value_array_length(const js_value_s *value);
js_value_s *js_value_get_element(const js_value_s *array, int index);
js_value_s *js_value_get(const js_value_s *object, const char *name);

// Replaces a string value's text with a copy; false for other kinds.
bool js_value_set_string(js_value_s *value, const char *text);

// Arrays; the element's reference passes to the array on success.
bool js_value_append_array(js_value_s *array, js_value_s *element);
bool js_value_setat_array(js_value_s *array, int index, js_value_s *element);
bool js_value_remove_element_at_index(js_value_s *array, int index);

// Objects. js_value_put always takes over the caller's reference to value
// (none removes the member). A name holding a byte 0xFE or 0xFF has no place
// in the trie: the value is released and false is returned.
bool js_value_put(js_value_s *object, const char *name, js_value_s *value);
void js_value_put_bool(js_value_s *object, const char *name, bool value);
using js_member_callback = void (*)(const char *name, js_value_s *value, void *context);
void js_value_iterate_members(const js_value_s *object, js_member_callback callback, void *context);

// Reference counting; none and the null value answer -1.
int js_value_addref(js_value_s *value);
int js_value_release(js_value_s *value);
int js_free_value(js_value_s *value);
void js_value_free_contents(js_value_s *value);
void js_value_free_object(js_member_node *node);
