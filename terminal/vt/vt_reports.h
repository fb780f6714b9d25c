// Replies of the ANSI/VT family and the device control strings it takes:
// request entries for the control-sequence handlers, and the layout of the
// record's work bytes that the replies read.
#pragma once

#include <string>

#include "terminal/te.h"

// Byte of `rqsbuf` with the status display type character (byte 0 belongs to
// the printer-controller filter). The conformance text of DECSCL is `scltext`.
constexpr int kRqsStatusType = 1;
constexpr int kConformanceTextChars = 5;

// Work word with the program key of a DECUDK definition in progress.
constexpr int kVtUdkKeyWord = 7;

// The DECUDK key selectors and the program keys they select (the keys the
// VT220 group sends for F6 to F20).
struct UdkSelector {
    int selector;
    int programKey;
};
extern const UdkSelector kUdkSelectors[15];

// Numeric parameters of the recorded parameter text: leading private markers
// are skipped, each value saturates at 65535, absent values are 0. Returns the
// number of parameters (at most max).
int vtReadParameters(const char *text, int *out, int max);

// Sends bytes to the host one by one.
void vtSendBytes(te_s *te, const std::string &bytes);

// Device status requests: CSI n (dec false) and CSI ? n (dec true).
void vtDeviceStatus(te_s *te, int request, bool dec);
// Mode requests CSI Pm $ p (dec false) and CSI ? Pm $ p (dec true).
void vtModeRequest(te_s *te, int mode, bool dec);
// User-preferred supplemental set request CSI & u.
void vtSupplementalRequest(te_s *te);
