// The on-screen keyboard's data: the keyboard file "zel.qnkeyboard" read into
// named keyboards (TavKeyboardModel) of lines of keys (TavKeyModel), their
// layout into pixel rectangles, and the user key map that may override single
// keys. No Qt here: the widgets (tavkeyboard.h), zel-probe and the fuzz
// harness share it.
//
// The file, one line each:
//   # comment
//   +NAME                 begins the keyboard NAME
//   -OPTION VALUE         sets an option from here on (see parseOption)
//   ab[Esc;;keyChar=27]   a line of keys: bare characters and bracketed keys
// A bracketed key is LABEL[;;OPTION=VALUE]...; its label is also the text it
// sends unless an option says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TavKeyboardFile;
class TavKeyboardModel;

// Where a label sits inside its key; Default takes no alignment (top left).
enum TavLabelPosition {
    TavLabelTopLeft = 0,
    TavLabelTopCentre = 1,
    TavLabelTopRight = 2,
    TavLabelMiddleLeft = 3,
    TavLabelCentre = 4,
    TavLabelMiddleRight = 5,
    TavLabelBottomLeft = 6,
    TavLabelBottomCentre = 7,
    TavLabelBottomRight = 8,
    TavLabelDefault = 9,
};

// Colours are RGBA: red in bits 24-31, alpha in bits 0-7.
// "#RRGGBB" gets alpha 0xFF; seven or more characters after "#" are taken as
// they are (RRGGBBAA); fewer than six are refused and *out keeps its value.
bool _parse_rgba_hex_value(const char *text, uint32_t *out);

// The numbers of option values: the decimal number at the start of text
// (no digits: 0), saturated to the type's range. Never locale-dependent, so
// a file reads the same under every language setting.
float tavKeyboardFloat(const char *text);
int tavKeyboardInt(const char *text);

// Everything an option line can set; a keyboard copies it whole.
struct TavKeyboardOptions {
    float spacing = 0;
    float margin = 0;
    float fontSize = 20;
    float shiftFontSize = 10;
    float keyHeight = 1.0f;
    int keyboardHeight = 0;
    int keyboardWidth = 0;
    int orientation = 0;
    int layout = 0;
    int labelPosition = TavLabelDefault;
    int shiftLabelPosition = TavLabelDefault;
    int lineJustification = 0;
    uint32_t bgColor = 0xC6C6C6FF;
    uint32_t keyBgColor = 0xFFFFFFFF;
    uint32_t keyFgColor = 0x000000FF;
    uint32_t selKeyBgColor = 0x555555FF;
    uint32_t selKeyFgColor = 0x000000FF;
};

class TavKeyModel {
public:
    // A bare character of a line of keys: sends the code point, shows no text.
    TavKeyModel(TavKeyboardModel *keyboard, uint32_t code);
    // A bracketed definition, [start, end) with or without its "[".
    TavKeyModel(TavKeyboardModel *keyboard, const char *start, const char *end);
    // What the user key map starts a remapped key from: no owner, no remapped
    // key, no key string.
    TavKeyModel(const TavKeyModel &other);
    TavKeyModel &operator=(const TavKeyModel &) = delete;
    ~TavKeyModel();

    void initialize(TavKeyboardModel *keyboard);
    void emptyInitialize();
    void assignProperties(TavKeyboardModel *keyboard);
    void parseOptions(const char *start, const char *end);
    void handleOption(const char *start, const char *end);
    void checkAndSetRestrictedKeyType();
    void setRestrictedKeyType();

    // The notation of labels and key strings: \n \r \t \b \e, \ooo (first
    // digit 0-3), \xHHHH, any other escaped byte as itself; a broken escape
    // is dropped with the byte that broke it. The result is UTF-8.
    static std::string decodeString(const std::string &text);

    // What the widgets read (a remapped key shows and sends its override).
    const std::string &getLabel() const;
    const std::string &getShiftLabel() const;
    const std::string &getKeyString() const;
    int getRealKeyValue() const;
    float getFontSize() const { return m_fontSize; }
    float getShiftFontSize() const { return m_shiftFontSize; }
    int getLabelPosition() const { return m_labelPosition; }
    int getShiftLabelPosition() const { return m_shiftLabelPosition; }
    bool isBlank() const { return m_blank; }
    float x() const { return m_x; }
    float y() const { return m_y; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    void setRect(float x, float y, float width, float height);
    void *visual() const { return m_visual; }
    void setVisual(void *visual) { m_visual = visual; }
    void setRemapped(bool on);
    void remapKey(const char *start, const char *end);

    // The key's own fields as the file set them.
    uint32_t keyChar() const { return m_keyChar; }
    const std::string &label() const { return m_label; }
    const std::string &shiftLabel() const { return m_shiftLabel; }
    const std::string &keyString() const { return m_keyString; }
    const std::string &shiftTo() const { return m_shiftTo; }
    const std::string &shiftId() const { return m_shiftId; }
    int shiftType() const { return m_shiftType; }
    float size() const { return m_size; }
    float keyHeight() const { return m_keyHeight; }
    float spacing() const { return m_spacing; }
    float margin() const { return m_margin; }
    int lineJustification() const { return m_lineJustification; }
    bool isCtrlKey() const { return m_ctrlKey; }
    bool isPrintScreen() const { return m_printScreen; }
    bool isScanBarcode() const { return m_scanBarcode; }
    bool isHideKey() const { return m_hideKey; }
    bool isCapsKey() const { return m_capsKey; }
    bool isRemapped() const { return m_remapped; }
    bool isRestricted() const { return m_restricted; }
    uint32_t bgColor() const { return m_bgColor; }
    uint32_t fgColor() const { return m_fgColor; }
    uint32_t selBgColor() const { return m_selBgColor; }
    uint32_t selFgColor() const { return m_selFgColor; }
    int labelMaxWidth() const { return m_labelMaxWidth; }
    int labelVerticalOffset() const { return m_labelVerticalOffset; }
    const TavKeyModel *remappedKey() const { return m_remappedKey.get(); }
    TavKeyboardModel *keyboard() const { return m_keyboard; }

private:
    float m_spacing = 0;
    float m_margin = 0;
    float m_fontSize = 20;
    float m_shiftFontSize = 10;
    float m_keyHeight = 1.0f;
    int m_labelPosition = TavLabelDefault;
    int m_shiftLabelPosition = TavLabelDefault;
    int m_lineJustification = 0;
    std::unique_ptr<TavKeyModel> m_remappedKey;
    TavKeyboardModel *m_keyboard = nullptr;
    std::string m_shiftId;
    // A whole code point or a terminal key value (app_onkey's argument).
    uint32_t m_keyChar = 0;
    std::string m_keyString;
    std::string m_label;
    std::string m_shiftLabel;
    std::string m_shiftTo;
    int m_shiftType = 0;
    float m_size = 1.0f;
    bool m_blank = false;
    bool m_ctrlKey = false;
    bool m_printScreen = false;
    bool m_scanBarcode = false;
    bool m_hideKey = false;
    bool m_capsKey = false;
    bool m_remapped = false;
    bool m_restricted = false;
    float m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    void *m_visual = nullptr;
    uint32_t m_bgColor = 0xFFFFFFFF;
    uint32_t m_fgColor = 0x000000FF;
    uint32_t m_selBgColor = 0x555555FF;
    uint32_t m_selFgColor = 0x000000FF;
    int m_labelMaxWidth = 0;
    int m_labelVerticalOffset = 0;
};

using TavKeyLine = std::vector<std::unique_ptr<TavKeyModel>>;

class TavKeyboardModel {
public:
    TavKeyboardModel(TavKeyboardFile *file, const char *name);
    TavKeyboardModel(const TavKeyboardModel &) = delete;
    TavKeyboardModel &operator=(const TavKeyboardModel &) = delete;

    void assignProperties(TavKeyboardFile *file);
    const std::string &name() const { return m_name; }
    int height() const { return m_options.keyboardHeight; }
    const std::vector<TavKeyLine> &keyboardLines() const { return m_lines; }
    const TavKeyboardOptions &options() const { return m_options; }
    bool topAligned() const { return m_topAligned; }

    int parseLine(const char *text);
    bool layout(int width, int height);
    float lineSize(const TavKeyLine &line) const;
    const TavKeyLine *maxLineSize() const;
    float totalKeyHeight() const;
    void reloadKeymap();
    // The key unit in pixels of the last layout made (0 before any, and when
    // the keys did not fit).
    float keySize() const { return m_keySize; }

private:
    TavKeyboardOptions m_options;
    float m_lastWidth = -1;
    float m_lastHeight = -1;
    float m_keySize = 0;
    bool m_topAligned = true;
    std::string m_name;
    std::vector<TavKeyLine> m_lines;
};

class TavKeyboardFile {
public:
    explicit TavKeyboardFile(const std::string &path);
    explicit TavKeyboardFile(const char *path);
    // The user's file, told in a box when it gives no keyboard (it cannot be
    // read, is empty or holds none), and then the program's own file,
    // fallback, read in its place: a strip without keys helps nobody.
    TavKeyboardFile(const std::string &path, const std::string &fallback);
    TavKeyboardFile(const TavKeyboardFile &) = delete;
    TavKeyboardFile &operator=(const TavKeyboardFile &) = delete;
    ~TavKeyboardFile();

    int parseFile(const std::string &path);
    int parseOption(const char *text);
    const std::vector<TavKeyboardModel *> &getKeyboards() const { return m_keyboards; }
    TavKeyboardModel *getKeyboard(const char *name) const;
    void reloadKeymap();
    const TavKeyboardOptions &options() const { return m_options; }
    const std::string &path() const { return m_path; }

    // The process-wide user key map: 65536 definitions by key code, absent
    // until a file with a user section is read. loadUserKeymap() reads the
    // platform's path (none in this system); the path form is the reader.
    static void loadUserKeymap();
    static void loadUserKeymap(const std::string &path);
    static void allocateUserKeymap();
    static void freeUserKeymap();
    static bool hasUserKeymap();
    // The definition for a key code; null outside 0..65535, for an empty
    // entry and without a map.
    static const std::string *userKeymapEntry(int code);

    // Lines longer than this are skipped whole: no keyboard has keys that
    // long, and cutting them would turn their tails into lines of their own.
    static constexpr size_t kMaxLine = 64 * 1024;
    // Files larger than this are not read: a hand-written file is a few KiB,
    // and 3 MB took 13 s and 335 MB to read.
    static constexpr long kMaxFileBytes = 1024 * 1024;
    // What the file held that could not be used, one line each ("line 3:
    // option ..."); shown once in a box when the file is read.
    const std::vector<std::string> &problems() const { return m_problems; }

private:
    void _init(const std::string &path, const std::string &fallback = std::string());
    void resetOptions();

    std::string m_path;
    std::vector<TavKeyboardModel *> m_keyboards;
    TavKeyboardOptions m_options;
    // The colours option lines before the first keyboard set; every keyboard
    // starts from them.
    TavKeyboardOptions m_fileColours;
    std::vector<std::string> m_problems;
    // Why the last file read gave no keyboard ("It is empty."); empty when
    // it gave one or its problems say why.
    std::string m_noKeyboards;
};
