// Tracing: every part of the system reports what it does through TE_Trace under
// a category mask. Nothing is formatted unless a route is set and the caller's
// mask shares a bit with the process-wide mask. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Category bits used across the system.
enum : int {
    TRACE_COMM_READ = 0x1,
    TRACE_COMM_WRITE = 0x2,
    TRACE_DIALOG = 0x4,
    TRACE_INTERNAL = 0x10,
    TRACE_ERRORS = 0x40,
    TRACE_FONTS = 0x80,
    TRACE_KEYBOARD = 0x100,
    TRACE_OSK_LAYOUT = 0x200,
    TRACE_MOUSE = 0x400,
    TRACE_CONNECTION = 0x800,
    TRACE_CAPTURE = 0x1000,
    TRACE_PRINTER = 0x2000,
    TRACE_SSH = 0x4000,
    TRACE_BLOCK_HASH = 0x8000,
    TRACE_GRAPHICS = 0x10000,
    TRACE_TEXT_DRAWING = 0x20000,
    TRACE_WINDOW = 0x40000,
    TRACE_3270_DUMPS = 0x80000,
    TRACE_BLOCK_STREAM = 0x100000,
    TRACE_MACROS = 0x200000,
    TRACE_ZZDPRINTF = 0x20000000,
    TRACE_NOT_IMPLEMENTED = 0x40000000,
};

// Output routes: 2 and 8 write to standard error, 4 to the output file.
enum : int {
    TRACE_ROUTE_STDERR = 2,
    TRACE_ROUTE_FILE = 4,
    TRACE_ROUTE_DEBUGGER = 8,
};

extern int32_t g_dwTraceMask;
extern int32_t g_nTraceRoute;

void TE_Trace(int mask, const char *format, ...) __attribute__((format(printf, 2, 3)));
void TE_Trace_VA(int mask, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
void TE_Trace_Output(const char *text);
void TE_Trace_Data(int mask, const char *label, const void *data, unsigned long length);
void TE_Trace_Data_EBC(int mask, const char *label, const void *data, unsigned long length);
void _TE_Trace_Nolock(int mask, const char *format, ...) __attribute__((format(printf, 2, 3)));

int TE_Trace_SetMask(int mask);
int TE_Trace_Mask();
int TE_Trace_SetRoute(int route);
void TE_Trace_SetOutputFile(const char *path);
int TE_Trace_SetShowTraceTime(int on);
int TE_Trace_ShowTraceTime();
void TE_Trace_Debugger(const char *text);

// Builds the lines of a hex dump (without header) as TE_Trace_Data writes them;
// ebcdic selects the EBCDIC text column. Shared by the dump and by the probe tool.
// Calls sink(line, context) for each line, line ending in '\n'.
void TE_Trace_FormatDump(const void *data, unsigned long length, bool ebcdic,
                         void (*sink)(const char *line, void *context), void *context);

// The EBCDIC-to-text table of the dump (code page 037 to ISO 8859-1, controls as blanks).
unsigned char TE_Trace_EbcdicToText(unsigned char byte);

// Why a trace file at path would not be written (no folder there, a folder
// or a file the user may not write, a link, another user's file...), in the
// words the refusal below uses; empty when it can be written. Looks only:
// nothing is made or opened.
std::string TE_Trace_FileProblem(const char *path);

// Called once when the trace file named is refused (a link, another user's
// file, a named pipe, a folder or a file the user may not write...) or does
// not take a text (a full disk): the traces
// then go to standard error, where the refusal is written too, until a text
// is written to a file again. The session shows it in a box; null: none.
void TE_Trace_SetFileRefusedHandler(void (*handler)(const char *title, const char *message));
