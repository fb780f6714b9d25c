// JSON text: a parser into js_value_s records (with its own forms for numbers
// and a few extra literals) and a compact writer. The parser keeps its error
// text and pending input in process-wide state: main thread only.
#pragma once

#include "support/js_value.h"

// Parses a whole zero-terminated text; a new value, or none with the first
// error kept for get_json_error.
js_value_s *parse_json(const char *text);
const char *get_json_error();

// Incremental input: json_start, any number of json_add, json_end.
bool json_start();
bool json_add(const char *text);
js_value_s *json_end();

// Reads and parses a plain file. A UTF-8 byte-order mark at its start is
// skipped; a NUL byte is refused with its line, column and offset. With
// max_bytes above 0 a larger file is refused unread.
js_value_s *json_read_file(const char *path, long long max_bytes = 0);

// Compact JSON text of value in a malloc'd string the caller frees; none for
// none.
char *to_json(const js_value_s *value);

// Containers nested deeper than this are refused by the parser and written as
// null by the writer, so neither recursion can exhaust the stack.
constexpr int kJsonMaxDepth = 512;
