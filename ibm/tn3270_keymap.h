// The 3270 keyboard map: a small termcap-like text that binds byte
// sequences (control characters, ESC and a character) to key names, parsed
// into a tree the keystroke code walks one typed byte at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ibm/tn3270.h"

// One node of the tree. `match` is the byte, sign-extended; `result` is -1
// (no key, no children), -2 (continues a sequence, `child` valid) or the
// key-table index the sequence ends in.
struct KeyMapNode {
    int32_t match;
    int32_t result;
    KeyMapNode *next;
    KeyMapNode *child;
};
using tagSTATE = KeyMapNode;

// Token types of the map's lexer.
enum : int {
    kTokOrdinary = 400,
    kTokEscape = 401,
    kTokCaret = 402,
    kTokEnd = 403,
    kTokOther = 404,
};

struct lexicon {
    int type;
    int32_t value;
};

// The parser: one object per parse, discarded afterwards; the tree it built
// is handed to the caller.
class CKeyTermCap {
public:
    // Parses `lines` (the built-in text when empty).
    explicit CKeyTermCap(std::vector<std::string> lines = {});
    ~CKeyTermCap();
    CKeyTermCap(const CKeyTermCap &) = delete;
    CKeyTermCap &operator=(const CKeyTermCap &) = delete;

    // The parse; returns the first node of the top level (null when nothing
    // was bound). The caller takes the tree (TakeTree) or the parser frees it.
    KeyMapNode *InitControl(char *data, int value, int (*lookup)(char *name));
    KeyMapNode *TakeTree();
    // The whole text parsed without a refused sequence or syntax error.
    bool Complete() const { return complete_; }

    lexicon Get();
    void Unget(lexicon token);
    void GetWS();
    void EatToNL();
    int GetCharacter(int character);
    int GetQuotedString();
    int GetAlphaMericString();
    int GetName();
    int GetNames();
    int GetEntry0();
    int GetDefinitions();
    int GetDefinition();
    int GetInput(int key, char *name);
    int PasteEntry(tagSTATE *from, char *node, const uint8_t *bytes, int length);

    static constexpr int kRingSize = 200;
    static constexpr int kStringBytes = 500;
    // The longest key name taken; the built-in text's longest has seven.
    static constexpr int kNameBytes = 32;

private:
    int ReadChar();

    std::vector<std::string> lines_;
    size_t line_ = 0, column_ = 0;
    bool valid_ = false;
    lexicon ring_[kRingSize];
    int ringRead_ = 0, ringWrite_ = 0;
    bool ringEmpty_ = true, ringFull_ = false;
    int (*lookup_)(char *name) = nullptr;
    int value_ = 0;
    KeyMapNode root_{0, -1, nullptr, nullptr};
    KeyMapNode *pasted_ = nullptr;  // node reached by the last PasteEntry
    uint8_t string_[kStringBytes];
    int stringLength_ = 0;
    char name_[kNameBytes + 1];
    int nameLength_ = 0;
    bool complete_ = false;
};

// The built-in generic map, 15 lines.
const std::vector<std::string> &BuiltInKeyMapText();
