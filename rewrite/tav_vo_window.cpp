#include "rewrite/tav_vo_window.h"

#include <algorithm>

#include "rewrite/tav_rewrite_attribute.h"
#include "rewrite/tav_session_calls.h"
#include "support/trace.h"
#include "terminal/te.h"

namespace {

voWindow *overlayRoot(app_s *app)
{
    te_s *te = tavSessionTerminal(app);
    return te ? te->overlay : nullptr;
}

// A colour index of the overlay's sixteen; anything else (an unknown name,
// "DEFAULT") leaves the colour as it was.
int overlayColor(const TavJSValue &name)
{
    if (!name.isString() || !*name.stringValue())
        return -1;
    const int index = TavRewriteAttribute::colorValue(name.stringValue());
    return index >= 0 && index <= 15 ? index : -1;
}

// 1-based from the start, or counted back from the reference for negatives.
int position(int value, int reference)
{
    return value >= 0 ? value - 1 : reference + value;
}

// The reference itself for negatives; never more than the reference, so a
// document cannot ask for a backing of millions of cells.
int extent(int value, int reference)
{
    const int size = value >= 0 ? value : reference + value;
    return std::min(size, reference);
}

}  // namespace

TavVoWindow::TavVoWindow(app_s *app, const TavJSValue &value) : m_app(app)
{
    setOverlayValues(value);
}

TavVoWindow::TavVoWindow(app_s *app, const TavJSValue &value, TavVoWindow *parent) : m_app(app)
{
    parent->_addChild(this);
    setOverlayValues(value);
}

TavVoWindow::~TavVoWindow()
{
    _freeHookList();
}

voWindow *TavVoWindow::findByID(const std::string &id)
{
    return voWindow::findByID(id);
}

TavVoWindow *TavVoWindow::setOverlayValues(const TavJSValue &value)
{
    if (!m_app)
        return this;
    const std::string id = value["id"].stringValue();
    if (!id.empty())
        setID(id);
    if (!parent())
        _attach(value["parent"].stringValue());
    const TavJSValue title = value["title"];
    setTitle(title.isString() ? title.stringValue() : "");
    if (int color = overlayColor(value["background"]); color >= 0)
        setBGColor(color);
    if (int color = overlayColor(value["foreground"]); color >= 0)
        setFGColor(color);
    const TavJSValue rect = value["rect"];
    if (rect.isObject())
        _setRect(rect);
    const TavJSValue text = value["text"];
    if (text.isString()) {
        setText(text.stringValue());
    } else if (text.isObject()) {
        if (text["value"].isString())
            setText(text["value"].stringValue());
        if (text["wrapped"].isBool())
            setWrapped(text["wrapped"].boolValue());
        if (text["border"].isBool())
            setBordered(text["border"].boolValue());
        if (text["centered"].isBool())
            setCentered(text["centered"].boolValue());
    }
    const TavJSValue children = value["children"];
    if (children.isArray())
        _applyChildren(children);
    const TavJSValue onTouch = value["onTouch"];
    if (!onTouch.isNull()) {
        _freeHookList();
        if (onTouch.isObject())
            _addHookObject(onTouch);
        else if (onTouch.isArray())
            for (const TavJSValue &element : onTouch.vector())
                _addHookObject(element);
    }
    return this;
}

// A window hangs somewhere from its first values on: under the window of that
// id, else under the terminal's root, so the tree frees it with the terminal.
void TavVoWindow::_attach(const std::string &parentId)
{
    voWindow *root = overlayRoot(m_app);
    if (!root)
        return;
    voWindow *target = root;
    if (!parentId.empty()) {
        target = root->findByID(parentId);
        if (!target) {
            TE_Trace(TRACE_MACROS, "%s: no overlay window \"%s\" to hang under; the root takes it\n",
                     "setOverlayValues", parentId.c_str());
            target = root;
        }
    }
    target->_addChild(this);
}

void TavVoWindow::_setRect(const TavJSValue &rect)
{
    const int y = rect["y"].intValue();
    const int w = rect["w"].intValue();
    const int h = rect["h"].intValue();
    const int x = rect["x"].intValue();
    int referenceWidth = 0, referenceHeight = 0;
    voWindow *above = parent();
    if (above && above->parent()) {
        referenceWidth = above->w();
        referenceHeight = above->h();
    } else {
        tavSessionEmulatorSize(m_app, &referenceWidth, &referenceHeight);
    }
    setRect(position(x, referenceWidth), position(y, referenceHeight), extent(w, referenceWidth),
            extent(h, referenceHeight));
}

void TavVoWindow::_applyChildren(const TavJSValue &children)
{
    for (const TavJSValue &element : children.vector()) {
        const std::string id = element["id"].stringValue();
        if (id.empty())
            continue;
        if (voWindow *found = findByID(id)) {
            if (auto *child = dynamic_cast<TavVoWindow *>(found))
                child->setOverlayValues(element);
            continue;
        }
        // Owned by this window from here on.
        new TavVoWindow(m_app, element, this);
    }
}

void TavVoWindow::runOnTouch()
{
    // Copies: a hook may replace the hooks or free the window.
    std::vector<TavHook> hooks = m_hooks;
    app_s *app = m_app;
    for (TavHook &hook : hooks)
        hook.call(app, nullptr, TavJSValue());
}

void TavVoWindow::_addHookObject(const TavJSValue &object)
{
    TavHook hook(object);
    if (hook.isValid())
        m_hooks.push_back(hook);
}

void TavVoWindow::_freeHookList()
{
    m_hooks.clear();
}
