// The keyboard map's parser and tree. Character classes are those of the C
// locale whatever the user's locale is, so a map reads the same everywhere.
#include "ibm/tn3270_keymap.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

bool isPrintable(int c)
{
    return c >= 0x20 && c <= 0x7E;
}
bool isSpace(int c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
bool isNameCharacter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_';
}

// Nodes come from malloc and are released with free in FreeKeyMap, so the two must change
// together. In a node's result, -1 means no key and no children, -2 means the children are in the
// child list, and 0 or more is the key itself.
KeyMapNode *newNode(int match)
{
    auto *node = static_cast<KeyMapNode *>(std::malloc(sizeof(KeyMapNode)));
    if (!node)
        return nullptr;
    node->match = match;
    node->result = -1;
    node->next = nullptr;
    node->child = nullptr;
    return node;
}

}  // namespace

const std::vector<std::string> &BuiltInKeyMapText()
{
    // ReadChar puts nothing between these strings, so a name may not end one line and another word
    // start the next. Here the breaks fall after '{' or ';'.
    static const std::vector<std::string> text = {
        "generic { clear = '^z'; flinp = '^x'; enter = '^m'; delete = '^d' | '^?';",
        "       synch = '^r'; reshow = '^v'; eeof = '^e'; tab = '^i';",
        "       btab = '^b'; nl = '^n'; left = '^h'; right = '^l';",
        "       up = '^k'; down = '^j'; einp = '^w'; reset = '^t';",
        "       xoff = '^s'; xon = '^q'; escape = '^c'; ferase = '^u';",
        "\t\t fm = '^y';",
        "       insrt = '\\E ';",
        "       pa1 = '^p1'; pa2 = '^p2'; pa3 = '^p3';",
        "       pfk1 = '\\E1'; pfk2 = '\\E2'; pfk3 = '\\E3'; pfk4 = '\\E4';",
        "       pfk5 = '\\E5'; pfk6 = '\\E6'; pfk7 = '\\E7'; pfk8 = '\\E8';",
        "       pfk9 = '\\E9'; pfk10 = '\\E0'; pfk11 = '\\E-'; pfk12 = '\\E=';",
        "       pfk13 = '\\E!'; pfk14 = '\\E@'; pfk15 = '\\E#'; pfk16 = '\\E$';",
        "       pfk17 = '\\E%'; pfk18 = '\\E\\^'; pfk19 = '\\E&'; pfk20 = '\\E*';",
        "       pfk21 = '\\E('; pfk22 = '\\E)'; pfk23 = '\\E_'; pfk24 = '\\E+';",
        "}",
    };
    return text;
}

CKeyTermCap::CKeyTermCap(std::vector<std::string> lines)
    : lines_(lines.empty() ? BuiltInKeyMapText() : std::move(lines))
{
    name_[0] = 0;
}

CKeyTermCap::~CKeyTermCap()
{
    FreeKeyMap(root_.child);
}

// Passes ownership to the caller, who must release the tree with FreeKeyMap. Child and result are
// reset together because PasteEntry takes -1 to mean there is no child list; the destructor then
// finds nothing to free.
KeyMapNode *CKeyTermCap::TakeTree()
{
    KeyMapNode *tree = root_.child;
    root_.child = nullptr;
    root_.result = -1;
    return tree;
}

int CKeyTermCap::ReadChar()
{
    if (!valid_)
        return -1;
    // A loop rather than a single test, so that empty lines are skipped too.
    while (line_ < lines_.size() && column_ >= lines_[line_].size()) {
        ++line_;
        column_ = 0;
    }
    if (line_ >= lines_.size())
        return -1;
    // The cast keeps a byte such as 0xFF at 255; as a negative char it would look like the end of
    // the text.
    return static_cast<unsigned char>(lines_[line_][column_++]);
}

// Tokens put back by Unget come first, already decoded, and only then is new text read. A
// backslash or caret pair becomes one token whose type is not kTokOrdinary, so an escaped quote,
// '#' or '|' never acts as syntax. A pair cut off by the end of the text counts as the end.
lexicon CKeyTermCap::Get()
{
    if (!ringEmpty_) {
        const lexicon token = ring_[ringRead_];
        ringRead_ = (ringRead_ + 1) % kRingSize;
        ringFull_ = false;
        ringEmpty_ = ringRead_ == ringWrite_;
        return token;
    }
    const int c = ReadChar();
    if (c < 0)
        return {kTokEnd, -1};
    if (c == '\\') {
        const int d = ReadChar();
        if (d < 0)
            return {kTokEnd, -1};
        switch (d) {
        case 'E':
        case 'e': return {kTokEscape, 0x1B};
        case 'n': return {kTokEscape, 0x0A};
        case 'r': return {kTokEscape, 0x0D};
        case 't': return {kTokEscape, 0x09};
        default: return {kTokOther, d};
        }
    }
    if (c == '^') {
        const int d = ReadChar();
        if (d < 0)
            return {kTokEnd, -1};
        if (!isPrintable(d))
            return {kTokOther, d};
        // Keeping the low five bits gives the control code: '^z' is 0x7A & 0x1F = 0x1A. '^?' is
        // set apart because the mask would give 0x1F instead of DEL.
        return {kTokCaret, d == '?' ? 0x7F : (d & 0x1F)};
    }
    if (isPrintable(c) || isSpace(c))
        return {kTokOrdinary, c};
    return {kTokOther, c};
}

void CKeyTermCap::Unget(lexicon token)
{
    if (ringFull_)
        return;
    ring_[ringWrite_] = token;
    ringWrite_ = (ringWrite_ + 1) % kRingSize;
    ringEmpty_ = false;
    // Equal indices occur both when the ring is full and when it is empty, so the two flags are
    // what tells these states apart.
    ringFull_ = ringWrite_ == ringRead_;
}

// Only a '\n' held in the text itself ends a comment, since ReadChar adds none at the end of a
// line.
void CKeyTermCap::EatToNL()
{
    for (;;) {
        const lexicon token = Get();
        if (token.type == kTokEnd)
            return;
        if (token.type == kTokOrdinary && token.value == '\n')
            return;
    }
}

void CKeyTermCap::GetWS()
{
    for (;;) {
        const lexicon token = Get();
        if (token.type == kTokOrdinary && isSpace(token.value))
            continue;
        if (token.type == kTokOrdinary && token.value == '#') {
            EatToNL();
            continue;
        }
        Unget(token);
        return;
    }
}

int CKeyTermCap::GetCharacter(int character)
{
    const lexicon token = Get();
    if (token.type == kTokOrdinary && token.value == character)
        return 1;
    Unget(token);
    return 0;
}

// Returns 0 both when no string starts here and when one is broken off, too long or holds a raw
// control character such as a newline. Each call that finds an opening quote overwrites string_,
// so the bytes must be used before the next call.
int CKeyTermCap::GetQuotedString()
{
    lexicon token = Get();
    if (token.type != kTokOrdinary || token.value != '\'') {
        Unget(token);
        return 0;
    }
    stringLength_ = 0;
    for (;;) {
        token = Get();
        if (token.type == kTokEnd)
            return 0;
        if (token.type == kTokOrdinary) {
            if (token.value == '\'')
                return 1;
            if (!isPrintable(token.value)) {
                Unget(token);
                return 0;
            }
        }
        if (stringLength_ >= kStringBytes)
            return 0;
        string_[stringLength_++] = static_cast<uint8_t>(token.value);
    }
}

// Returns 1 for a word, 0 with the token put back when none starts here, and -1 when the word
// exceeds kNameBytes. Even a result of 0 clears name_.
int CKeyTermCap::GetAlphaMericString()
{
    lexicon token = Get();
    nameLength_ = 0;
    name_[0] = 0;
    if (token.type != kTokOrdinary || !isNameCharacter(token.value)) {
        Unget(token);
        return 0;
    }
    while (token.type == kTokOrdinary && isNameCharacter(token.value)) {
        if (nameLength_ >= kNameBytes)
            return -1;
        name_[nameLength_++] = static_cast<char>(token.value);
        token = Get();
    }
    Unget(token);
    name_[nameLength_] = 0;
    return 1;
}

// A name of several words is known by its first.
int CKeyTermCap::GetName()
{
    GetWS();
    if (GetAlphaMericString() <= 0)
        return 0;
    // The search for further words ends with a call that empties name_, so the first word is kept
    // aside and restored afterwards.
    char first[kNameBytes + 1];
    std::memcpy(first, name_, sizeof first);
    for (;;) {
        GetWS();
        const int more = GetAlphaMericString();
        if (more < 0)
            return 0;
        if (more == 0)
            break;
    }
    std::memcpy(name_, first, sizeof first);
    nameLength_ = static_cast<int>(std::strlen(name_));
    return 1;
}

int CKeyTermCap::GetNames()
{
    if (!GetName())
        return 0;
    for (;;) {
        GetWS();
        if (!GetCharacter('|'))
            return 1;
        if (!GetName())
            return 0;
    }
}

int CKeyTermCap::GetEntry0()
{
    GetWS();
    if (!GetCharacter('{'))
        return 0;
    if (!GetDefinitions())
        return 0;
    GetWS();
    return GetCharacter('}');
}

int CKeyTermCap::GetDefinitions()
{
    int read = 0;
    // The closing '}' ends the loop because GetName puts it back and fails. A faulty definition
    // ends it as well, and then GetEntry0's test for '}' decides.
    while (GetDefinition())
        ++read;
    return read > 0;
}

int CKeyTermCap::GetDefinition()
{
    if (!GetName())
        return 0;
    char keyname[kNameBytes + 1];
    std::memcpy(keyname, name_, sizeof keyname);
    // Without a lookup function the key is -1, so the definition is still parsed but its sequences
    // carry no key.
    const int key = lookup_ ? lookup_(keyname) : -1;
    GetWS();
    if (!GetCharacter('='))
        return 0;
    // Each alternative after '|' is pasted under the same key, as with '^d' | '^?' for delete.
    for (;;) {
        if (!GetInput(key, keyname))
            return 0;
        GetWS();
        if (GetCharacter('|'))
            continue;
        GetWS();
        return GetCharacter(';');
    }
}

int CKeyTermCap::GetInput(int key, char *name)
{
    GetWS();
    if (!GetQuotedString() || stringLength_ == 0)
        return 0;
    // A key sequence starts with a control character or a byte above 0x7F.
    if (isPrintable(string_[0]))
        return 0;
    if (!PasteEntry(&root_, name, string_, stringLength_))
        return 0;
    // Strings that follow go on with the same sequence; together they are
    // held to one string's bound, so a file cannot make the tree (and the
    // recursion that frees it) as deep as the file is long.
    int total = stringLength_;
    // No white space is skipped here, so a string continues the sequence only if its quote
    // directly follows the last one. It is pasted from pasted_, the node where the previous string
    // ended.
    while (GetQuotedString()) {
        total += stringLength_;
        if (total > kStringBytes)
            return 0;
        if (!PasteEntry(pasted_, name, string_, stringLength_))
            return 0;
    }
    // A result of -2 means this sequence is the start of a longer one, and another key means it is
    // already taken; both are refused. Repeating a sequence for the same key is accepted.
    if (pasted_->result != -1 && pasted_->result != key)
        return 0;
    pasted_->result = key;
    return 1;
}

// Walks the tree from the given node, one byte per level, adding what is missing, and leaves the
// last node in pasted_. After '\E1', pasting '\E2' reuses the 0x1B node and puts '2' ahead of '1'
// in its child list. Nodes added before a failure stay in the tree.
int CKeyTermCap::PasteEntry(tagSTATE *from, char *node, const uint8_t *bytes, int length)
{
    (void)node;
    KeyMapNode *at = from;
    for (int i = 0; i < length; ++i) {
        // Matches are stored signed, so byte 0x80 is held as -128; whoever walks the tree must
        // compare bytes in the same form.
        const int match = static_cast<int8_t>(bytes[i]);
        // A node that already has a key cannot gain children: once '^p' is a key, '^p1' is
        // refused. No complete sequence is thus the beginning of another.
        if (at->result >= 0)
            return 0;
        if (at->result == -1) {
            KeyMapNode *child = newNode(match);
            if (!child)
                return 0;
            at->child = child;
            at->result = -2;
            at = child;
            continue;
        }
        KeyMapNode *found = at->child;
        while (found && found->match != match)
            found = found->next;
        if (!found) {
            found = newNode(match);
            if (!found)
                return 0;
            found->next = at->child;
            at->child = found;
        }
        at = found;
    }
    pasted_ = at;
    return 1;
}

// The returned tree still belongs to this object and goes with it unless TakeTree is called. After
// a syntax error it holds whatever was pasted up to that point, and complete_ stays false.
KeyMapNode *CKeyTermCap::InitControl(char *data, int value, int (*lookup)(char *name))
{
    (void)data;
    lookup_ = lookup;
    value_ = value;
    valid_ = true;
    line_ = 0;
    column_ = 0;
    complete_ = false;
    if (GetNames() && GetEntry0())
        complete_ = true;
    return root_.child;
}

KeyMapNode *InitKeyTermCapControl(const char *data, int size, int value, int (*lookup)(char *name))
{
    (void)data;
    (void)size;
    CKeyTermCap parser;
    parser.InitControl(nullptr, value, lookup);
    // Taking the tree out is what lets it outlive the local parser, whose destructor would
    // otherwise free it.
    return parser.TakeTree();
}

// Siblings are freed in the loop and only children by recursion, so the stack depth follows the
// length of a sequence, not the number of keys. A null root is accepted.
void FreeKeyMap(KeyMapNode *root)
{
    while (root) {
        KeyMapNode *next = root->next;
        if (root->result == -2)
            FreeKeyMap(root->child);
        std::free(root);
        root = next;
    }
}
