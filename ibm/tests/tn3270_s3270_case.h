// A comparison case with s3270 as the engine plays it: host records, then
// keyboard actions in s3270's names ("#> ACTION"), and records the host sends
// later ("#< HEX"), one for each record the terminal sends after the first
// records (ibm/tests/data/3270/loopback_host.py does the same for s3270).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ibm/tests/tn3270_reply_support.h"
#include "ibm/tests/tn3270_test_support.h"

namespace tn3270test {

// The engine's key for an s3270 action; String("...") types its text.
inline void act(te3270 *te, const std::string &action)
{
    if (action.rfind("String(\"", 0) == 0) {
        for (size_t i = 8; i < action.size() && action[i] != '"'; ++i)
            emu_input(te, 512 + static_cast<unsigned char>(action[i]));
        return;
    }
    const auto numbered = [&](const char *name, int first, int last, int code) {
        const std::string prefix = std::string(name) + "(";
        if (action.rfind(prefix, 0) != 0)
            return false;
        const int n = std::atoi(action.c_str() + prefix.size());
        if (n < first || n > last)
            return false;
        emu_input(te, code + n - first);
        return true;
    };
    if (numbered("PF", 1, 24, 1120) || numbered("PA", 1, 3, 1144))
        return;
    struct Key {
        const char *name;
        int code;
        int erases;
    };
    static const Key keys[] = {
        {"Tab", 9, 0},           {"BackTab", 1147, 0},  {"Home", 280, 0},   {"Newline", 1153, 0},
        {"Delete", 301, 0},      {"BackSpace", 319, 0}, {"Erase", 319, 1},  {"EraseEOF", 1150, 0},
        {"EraseInput", 1149, 0}, {"Insert", 300, 0},    {"Reset", 1174, 0}, {"Dup", 1163, 0},
        {"FieldMark", 1162, 0},  {"Left", 279, 0},      {"Right", 278, 0},  {"Up", 276, 0},
        {"Down", 277, 0},        {"Enter", 13, 0},      {"Clear", 1148, 0}};
    for (const Key &key : keys) {
        if (action == key.name) {
            te->BackspaceErases = static_cast<uint8_t>(key.erases);
            emu_input(te, key.code);
            return;
        }
    }
    ADD_FAILURE() << "no key for " << action;
}

struct S3270Case {
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> actions;
    std::vector<std::vector<uint8_t>> later;

    static S3270Case load(const std::string &path)
    {
        S3270Case c;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#> ", 0) == 0)
                c.actions.push_back(line.substr(3));
            else if (line.rfind("#< ", 0) == 0)
                c.later.push_back(fromHex(line.substr(3)));
            else if (!line.empty() && line[0] != '#')
                c.records.push_back(fromHex(line));
        }
        return c;
    }
};

// Plays a case on a screen linked to `recorder`; with
// `tn3270e` every host record carries a header, as the loopback host's do.
inline void play(Screen &screen, Recorder &recorder, const S3270Case &c, bool tn3270e)
{
    recorder.attach(screen.te);
    const auto feed = [&](std::vector<uint8_t> bytes) {
        if (tn3270e)
            bytes.insert(bytes.begin(), 5, 0x00);
        screen.hostRecord(bytes);
    };
    for (const auto &record : c.records)
        feed(record);
    size_t answered = 0;
    size_t next = 0;
    const auto answer = [&] {
        // Each record the terminal sent brings the host's next later record,
        // which may itself be answered.
        while (next < c.later.size() && answered < recorder.records().size()) {
            ++answered;
            feed(c.later[next++]);
        }
    };
    answer();
    for (const std::string &action : c.actions) {
        act(screen.te, action);
        answer();
    }
}

}  // namespace tn3270test
