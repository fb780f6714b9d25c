#include "support/js_value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Member trie. Each node stands for one distinct name prefix; a chain of
// prefixes with no branch and no member is kept as one node whose label holds
// several bytes, and a node's children sit in a small table sorted by their
// first byte. The walk and the order are those of a trie with one node per
// byte, but an object of a few thousand members costs kilobytes, not the
// megabytes that a full child table per name byte would.
struct js_member_node {
    js_value_s *value;          // member whose name ends here, or none
    js_member_node **children;  // sorted by label[0]; at most 253 entries
    uint32_t labelLength;       // bytes leading from the parent; 0 in the root
    uint16_t childCount;
    uint16_t childCapacity;
    // label bytes follow the record
};

namespace {

js_value_s sharedNull = {JS_VALUE_NULL, 0, {0}, 0, 0};
const char emptyText[1] = "";

unsigned char *labelOf(js_member_node *node)
{
    return reinterpret_cast<unsigned char *>(node + 1);
}

js_member_node *newNode(const unsigned char *label, size_t length)
{
    if (length > UINT32_MAX)
        return nullptr;
    auto *node = static_cast<js_member_node *>(std::malloc(sizeof(js_member_node) + length));
    if (!node)
        return nullptr;
    node->value = nullptr;
    node->children = nullptr;
    node->labelLength = static_cast<uint32_t>(length);
    node->childCount = 0;
    node->childCapacity = 0;
    if (length)
        std::memcpy(labelOf(node), label, length);
    return node;
}

// Index of the child whose label begins with byte, or where it would go.
int findChild(js_member_node *node, unsigned char byte, bool *found)
{
    int low = 0, high = node->childCount;
    while (low < high) {
        int middle = (low + high) / 2;
        unsigned char first = labelOf(node->children[middle])[0];
        if (first == byte) {
            *found = true;
            return middle;
        }
        if (first < byte)
            low = middle + 1;
        else
            high = middle;
    }
    *found = false;
    return low;
}

// A root's first child slots share its object's block; only a root has no
// label, and only a root's table can be inline.
constexpr uint16_t kInlineRootChildren = 4;

js_member_node **inlineChildren(js_member_node *node)
{
    return reinterpret_cast<js_member_node **>(node + 1);
}

bool hasInlineChildren(js_member_node *node)
{
    return node->labelLength == 0 && node->children == inlineChildren(node);
}

bool insertChild(js_member_node *node, int at, js_member_node *child)
{
    if (node->childCount == node->childCapacity) {
        // 253 distinct first bytes at most, so the table never passes 256
        uint16_t capacity = node->childCapacity ? node->childCapacity * 2 : 2;
        js_member_node **grown;
        if (hasInlineChildren(node)) {
            grown = static_cast<js_member_node **>(std::malloc(capacity * sizeof(js_member_node *)));
            if (grown)
                std::memcpy(grown, node->children, node->childCount * sizeof(js_member_node *));
        } else {
            grown = static_cast<js_member_node **>(std::realloc(node->children, capacity * sizeof(js_member_node *)));
        }
        if (!grown)
            return false;
        node->children = grown;
        node->childCapacity = capacity;
    }
    std::memmove(node->children + at + 1, node->children + at, (node->childCount - at) * sizeof(js_member_node *));
    node->children[at] = child;
    node->childCount++;
    return true;
}

bool nameFitsTrie(const unsigned char *name)
{
    for (; *name; ++name)
        if (*name >= 0xFE)
            return false;
    return true;
}

// The node at the end of name, creating nodes on the way when create is set.
js_member_node *walk(js_member_node *node, const unsigned char *name, bool create)
{
    while (*name) {
        bool found;
        int at = findChild(node, *name, &found);
        if (!found) {
            if (!create)
                return nullptr;
            js_member_node *leaf = newNode(name, std::strlen(reinterpret_cast<const char *>(name)));
            if (!leaf)
                return nullptr;
            if (!insertChild(node, at, leaf)) {
                std::free(leaf);
                return nullptr;
            }
            return leaf;
        }
        js_member_node *child = node->children[at];
        unsigned char *label = labelOf(child);
        uint32_t same = 1;
        while (same < child->labelLength && name[same] == label[same])
            ++same;
        if (same == child->labelLength) {
            node = child;
            name += same;
            continue;
        }
        if (!create)
            return nullptr;
        // The name leaves the child's label part-way: split the label so that
        // the shared prefix gets its own node.
        js_member_node *middle = newNode(label, same);
        if (!middle)
            return nullptr;
        middle->children = static_cast<js_member_node **>(std::malloc(2 * sizeof(js_member_node *)));
        if (!middle->children) {
            std::free(middle);
            return nullptr;
        }
        middle->childCapacity = 2;
        middle->childCount = 1;
        middle->children[0] = child;
        std::memmove(label, label + same, child->labelLength - same);
        child->labelLength -= same;
        node->children[at] = middle;
        node = middle;
        name += same;
    }
    return node;
}

void iterateNode(js_member_node *node, std::string &name, js_member_callback callback, void *context)
{
    size_t kept = name.size();
    for (int i = 0; i < node->childCount; ++i) {
        js_member_node *child = node->children[i];
        name.append(reinterpret_cast<const char *>(labelOf(child)), child->labelLength);
        iterateNode(child, name, callback, context);
        name.resize(kept);
    }
    if (node->value)
        callback(name.c_str(), node->value, context);
}

js_value_s *newRecord(int32_t kind)
{
    auto *value = static_cast<js_value_s *>(std::malloc(sizeof(js_value_s)));
    if (!value)
        return nullptr;
    value->kind = kind;
    value->value.elements = nullptr;
    value->capacity = 0;
    value->length = 0;
    value->refcount = 1;
    return value;
}

bool isKind(const js_value_s *value, int32_t kind)
{
    return value && value->kind == kind;
}

// Releasing works through a list of records whose count reached 0 instead of
// recursing into each container, so a document nested to any depth (paths
// can build one) is freed without exhausting the stack.
// A string's first text lives in the same block as its record (one
// allocation instead of two); a text set later is a block of its own.
char *inlineText(js_value_s *value)
{
    return reinterpret_cast<char *>(value + 1);
}

// Leaves the record holding the empty text (its block always has room for
// the terminator), so that a freed record still reads safely.
void freeText(js_value_s *value)
{
    if (value->value.text != inlineText(value))
        std::free(value->value.text);
    value->value.text = inlineText(value);
    value->value.text[0] = '\0';
}

// An object's root node shares the block of its record.
js_member_node *inlineRoot(js_value_s *value)
{
    return reinterpret_cast<js_member_node *>(value + 1);
}

// An array's first element table shares its record's block; a grown table is
// a block of its own.
js_value_s **inlineElements(js_value_s *value)
{
    return reinterpret_cast<js_value_s **>(value + 1);
}

void freeElements(js_value_s *value)
{
    if (value->value.elements != inlineElements(value))
        std::free(value->value.elements);
    value->value.elements = nullptr;
}

bool isContainer(const js_value_s *value)
{
    return value->kind == JS_VALUE_ARRAY || value->kind == JS_VALUE_OBJECT;
}

void freeScalar(js_value_s *value)
{
    if (value->kind == JS_VALUE_STRING)
        freeText(value);
    std::free(value);
}

void dropReference(js_value_s *value, std::vector<js_value_s *> &dying)
{
    if (!value || value->kind == JS_VALUE_NULL || --value->refcount > 0)
        return;
    if (isContainer(value))
        dying.push_back(value);
    else
        freeScalar(value);
}

void releaseTrie(js_member_node *node, std::vector<js_value_s *> &dying)
{
    if (!node)
        return;
    for (int i = 0; i < node->childCount; ++i)
        releaseTrie(node->children[i], dying);
    dropReference(node->value, dying);
    if (!hasInlineChildren(node))
        std::free(node->children);
    if (node->labelLength) {
        std::free(node);
    } else {
        // only a root has no label, and a root belongs to its record's block:
        // leave it empty for the record's owner
        node->value = nullptr;
        node->children = inlineChildren(node);
        node->childCount = 0;
        node->childCapacity = kInlineRootChildren;
    }
}

void releaseContents(js_value_s *value, std::vector<js_value_s *> &dying)
{
    switch (value->kind) {
    case JS_VALUE_STRING: freeText(value); break;
    case JS_VALUE_ARRAY:
        for (int i = 0; i < value->length; ++i)
            dropReference(value->value.elements[i], dying);
        freeElements(value);
        value->length = 0;
        value->capacity = 0;
        break;
    case JS_VALUE_OBJECT:
        releaseTrie(value->value.members, dying);  // the root stays, empty
        break;
    default: break;
    }
}

void freeDying(std::vector<js_value_s *> &dying)
{
    while (!dying.empty()) {
        js_value_s *value = dying.back();
        dying.pop_back();
        releaseContents(value, dying);
        std::free(value);
    }
}

}  // namespace

js_value_s *js_value_new_int(int32_t number)
{
    js_value_s *value = newRecord(JS_VALUE_INT);
    if (value)
        value->value.integer = number;
    return value;
}

js_value_s *js_value_new_float(float number)
{
    js_value_s *value = newRecord(JS_VALUE_FLOAT);
    if (value)
        value->value.real = number;
    return value;
}

js_value_s *js_value_new_bool(int flag)
{
    js_value_s *value = newRecord(JS_VALUE_BOOL);
    if (value)
        value->value.integer = flag & 1;
    return value;
}

js_value_s *js_value_new_string_bytes(const char *bytes, size_t length)
{
    if (!bytes || length > SIZE_MAX - sizeof(js_value_s) - 1)
        return nullptr;
    auto *value = static_cast<js_value_s *>(std::malloc(sizeof(js_value_s) + length + 1));
    if (!value)
        return nullptr;
    value->kind = JS_VALUE_STRING;
    value->refcount = 1;
    value->capacity = 0;
    value->length = 0;
    value->value.text = inlineText(value);
    std::memcpy(value->value.text, bytes, length);
    value->value.text[length] = '\0';
    return value;
}

js_value_s *js_value_new_string(const char *text)
{
    if (!text)
        return nullptr;
    return js_value_new_string_bytes(text, std::strlen(text));
}

bool js_value_set_string(js_value_s *value, const char *text)
{
    if (!isKind(value, JS_VALUE_STRING) || !text)
        return false;
    char *copy = strdup(text);
    if (!copy)
        return false;
    freeText(value);
    value->value.text = copy;
    return true;
}

js_value_s *js_value_new_array(int capacity)
{
    if (capacity <= 0 || static_cast<size_t>(capacity) > (SIZE_MAX - sizeof(js_value_s)) / sizeof(js_value_s *))
        return nullptr;
    auto *value = static_cast<js_value_s *>(
        std::malloc(sizeof(js_value_s) + static_cast<size_t>(capacity) * sizeof(js_value_s *)));
    if (!value)
        return nullptr;
    value->kind = JS_VALUE_ARRAY;
    value->refcount = 1;
    value->value.elements = inlineElements(value);
    value->capacity = capacity;
    value->length = 0;
    return value;
}

js_value_s *js_value_new_object()
{
    auto *value = static_cast<js_value_s *>(
        std::malloc(sizeof(js_value_s) + sizeof(js_member_node) + kInlineRootChildren * sizeof(js_member_node *)));
    if (!value)
        return nullptr;
    value->kind = JS_VALUE_OBJECT;
    value->refcount = 1;
    value->capacity = 0;
    value->length = 0;
    js_member_node *root = inlineRoot(value);
    root->value = nullptr;
    root->children = inlineChildren(root);
    root->labelLength = 0;
    root->childCount = 0;
    root->childCapacity = kInlineRootChildren;
    value->value.members = root;
    return value;
}

js_value_s *js_value_null()
{
    return &sharedNull;
}

int32_t js_value_int(const js_value_s *value)
{
    return isKind(value, JS_VALUE_INT) ? value->value.integer : 0;
}

float js_value_float(const js_value_s *value)
{
    return isKind(value, JS_VALUE_FLOAT) ? value->value.real : 0.0f;
}

bool js_value_bool(const js_value_s *value)
{
    return isKind(value, JS_VALUE_BOOL) && value->value.integer;
}

const char *js_value_string(const js_value_s *value)
{
    return isKind(value, JS_VALUE_STRING) ? value->value.text : emptyText;
}

int js_value_array_length(const js_value_s *value)
{
    return isKind(value, JS_VALUE_ARRAY) ? value->length : -1;
}

js_value_s *js_value_get_element(const js_value_s *array, int index)
{
    if (!isKind(array, JS_VALUE_ARRAY) || index < 0 || index >= array->length)
        return nullptr;
    return array->value.elements[index];
}

js_value_s *js_value_get(const js_value_s *object, const char *name)
{
    if (!isKind(object, JS_VALUE_OBJECT) || !name)
        return nullptr;
    js_member_node *node = walk(object->value.members, reinterpret_cast<const unsigned char *>(name), false);
    return node ? node->value : nullptr;
}

bool js_value_append_array(js_value_s *array, js_value_s *element)
{
    if (!isKind(array, JS_VALUE_ARRAY) || !element)
        return false;
    int length = array->length + 1;
    if (length >= array->capacity) {
        // One slot is always kept free, so the table doubles as it fills.
        if (array->capacity > INT32_MAX / 2)
            return false;
        int capacity = array->capacity > 0 ? array->capacity * 2 : 2;  // 0 after its contents were freed
        size_t bytes = static_cast<size_t>(capacity) * sizeof(js_value_s *);
        js_value_s **grown;
        if (array->value.elements == inlineElements(array)) {
            grown = static_cast<js_value_s **>(std::malloc(bytes));
            if (grown)
                std::memcpy(grown, array->value.elements, static_cast<size_t>(array->length) * sizeof(js_value_s *));
        } else {
            grown = static_cast<js_value_s **>(std::realloc(array->value.elements, bytes));
        }
        if (!grown)
            return false;
        array->value.elements = grown;
        array->capacity = capacity;
    }
    array->value.elements[array->length] = element;
    array->length = length;
    return true;
}

bool js_value_setat_array(js_value_s *array, int index, js_value_s *element)
{
    if (!isKind(array, JS_VALUE_ARRAY) || !element || index < 0 || index >= array->length)
        return false;
    js_value_release(array->value.elements[index]);
    array->value.elements[index] = element;
    return true;
}

bool js_value_remove_element_at_index(js_value_s *array, int index)
{
    if (!isKind(array, JS_VALUE_ARRAY) || index < 0 || index >= array->length)
        return false;
    js_value_release(array->value.elements[index]);
    std::memmove(array->value.elements + index, array->value.elements + index + 1,
                 static_cast<size_t>(array->length - index - 1) * sizeof(js_value_s *));
    array->length--;
    return true;
}

bool js_value_put(js_value_s *object, const char *name, js_value_s *value)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(name);
    if (!isKind(object, JS_VALUE_OBJECT) || !name || !nameFitsTrie(bytes)) {
        js_value_release(value);
        return false;
    }
    // Removing an absent member needs no nodes.
    js_member_node *node = walk(object->value.members, bytes, value != nullptr);
    if (!node) {
        js_value_release(value);
        return value == nullptr;
    }
    js_value_release(node->value);
    node->value = value;
    return true;
}

void js_value_put_bool(js_value_s *object, const char *name, bool flag)
{
    if (!isKind(object, JS_VALUE_OBJECT) || !name)
        return;
    js_value_put(object, name, js_value_new_bool(flag));
}

void js_value_iterate_members(const js_value_s *object, js_member_callback callback, void *context)
{
    if (!isKind(object, JS_VALUE_OBJECT) || !callback)
        return;
    std::string name;
    iterateNode(object->value.members, name, callback, context);
}

int js_value_addref(js_value_s *value)
{
    if (!value || value->kind == JS_VALUE_NULL)
        return -1;
    return ++value->refcount;
}

int js_value_release(js_value_s *value)
{
    if (!value || value->kind == JS_VALUE_NULL)
        return -1;
    if (--value->refcount > 0)
        return value->refcount;
    if (!isContainer(value)) {
        freeScalar(value);
        return 0;
    }
    std::vector<js_value_s *> dying{value};
    freeDying(dying);
    return 0;
}

int js_free_value(js_value_s *value)
{
    return js_value_release(value);
}

void js_value_free_contents(js_value_s *value)
{
    if (!value)
        return;
    std::vector<js_value_s *> dying;
    releaseContents(value, dying);
    freeDying(dying);
}

void js_value_free_object(js_member_node *node)
{
    std::vector<js_value_s *> dying;
    releaseTrie(node, dying);
    freeDying(dying);
}
