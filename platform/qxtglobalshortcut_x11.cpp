// System-wide hotkeys on X11: a passive key grab on the root window per
// combination, taken once for every state of the lock keys, on the connection
// Qt itself uses.
#include "qxtglobalshortcut_p.h"

#include "keyinput.h"

#include <QByteArray>
#include <QX11Info>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace {

using NativeKey = QxtGlobalShortcutPrivate::NativeKey;

// Shift, Lock, Control and Mod1..Mod5: the bits of an event's state that are
// modifiers (the rest are pointer buttons and the XKB group).
constexpr quint32 ModifierBits = 0xFF;

// The NumLock bit of the modifier mapping seen at the last registration. The
// lock keys must not make a hotkey fail, so their bits are grabbed in every
// combination and ignored when matching.
quint32 numLockMask = 0;

quint32 lockBits()
{
    return XCB_MOD_MASK_LOCK | numLockMask;
}

xcb_connection_t *connection()
{
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
}

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

// The keyboard and modifier mappings as the server has them now: fetched with
// one round trip, for the rare moments a hotkey is made or released.
class KeyboardMapping
{
public:
    explicit KeyboardMapping(xcb_connection_t *c)
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        m_first = setup->min_keycode;
        m_count = setup->max_keycode - setup->min_keycode + 1;
        const auto keysCookie = xcb_get_keyboard_mapping(c, setup->min_keycode, m_count);
        const auto modsCookie = xcb_get_modifier_mapping(c);
        m_keys.reset(xcb_get_keyboard_mapping_reply(c, keysCookie, nullptr));
        m_mods.reset(xcb_get_modifier_mapping_reply(c, modsCookie, nullptr));
    }

    // The key code producing the keysym, preferring a key that has it
    // unshifted; 0 when no key has it.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        if (!m_keys || keysym == XCB_NO_SYMBOL)
            return 0;
        const int perKeycode = m_keys->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(m_keys.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(m_keys.get());
        for (int column = 0; column < perKeycode; ++column)
            for (int i = 0; i < m_count && i * perKeycode + column < length; ++i)
                if (syms[i * perKeycode + column] == keysym)
                    return xcb_keycode_t(m_first + i);
        return 0;
    }

    // The modifier bit that one of the keysyms' keys sets; 0 when none does.
    quint32 modifierMask(std::initializer_list<xcb_keysym_t> keysyms) const
    {
        if (!m_mods)
            return 0;
        const int perModifier = m_mods->keycodes_per_modifier;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(m_mods.get());
        for (xcb_keysym_t keysym : keysyms) {
            const xcb_keycode_t wanted = keycode(keysym);
            if (!wanted)
                continue;
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int i = 0; i < perModifier; ++i)
                    if (codes[modifier * perModifier + i] == wanted)
                        return 1u << modifier;
        }
        return 0;
    }

private:
    int m_first = 0;
    int m_count = 0;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeReply> m_keys;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeReply> m_mods;
};

xcb_keysym_t keysymOfQtKey(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    // Digits and ASCII punctuation: Qt's codes are the Latin-1 keysyms.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Menu: return XK_Menu;
    case Qt::Key_CapsLock: return XK_Caps_Lock;
    case Qt::Key_NumLock: return XK_Num_Lock;
    case Qt::Key_ScrollLock: return XK_Scroll_Lock;
    default: return 0;
    }
}

// Every lock state a combination is grabbed in: none, CapsLock, NumLock, both.
// Without NumLock on the keyboard two of them would repeat the others.
int lockVariants(quint32 variants[4])
{
    int n = 0;
    variants[n++] = 0;
    variants[n++] = XCB_MOD_MASK_LOCK;
    if (numLockMask) {
        variants[n++] = numLockMask;
        variants[n++] = numLockMask | XCB_MOD_MASK_LOCK;
    }
    return n;
}

class ShortcutFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // Releases are no notification; every press is, auto-repeat included.
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);

        NativeKey key;
        key.code = press->detail;
        key.mods = press->state & ModifierBits & ~lockBits();
        if (!QxtGlobalShortcutPrivate::find(key))
            return false;

        // The press of a grabbed key makes the server grab the whole keyboard
        // for us until the key is released. Give that grab back before the
        // handler runs: the keys it synthesises must reach the focused window,
        // not come back to us.
        if (xcb_connection_t *c = connection()) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        QxtGlobalShortcutPrivate::activate(key);
        // Qt still sees the event (it is ours only when one of our windows
        // has the focus).
        return false;
    }
};

} // namespace

bool QxtGlobalShortcutPrivate::nativeKey(Qt::Key key, Qt::KeyboardModifiers mods, NativeKey *out)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const KeyboardMapping mapping(c);
    const xcb_keycode_t code = mapping.keycode(keysymOfQtKey(key));
    if (!code)
        return false;

    quint32 native = 0;
    if (mods & Qt::ShiftModifier)
        native |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        native |= XCB_MOD_MASK_CONTROL;
    // Alt and Meta (the logo key) sit on whichever modifier the mapping puts
    // their keys; Mod1 and Mod4 are the usual places.
    if (mods & Qt::AltModifier) {
        const quint32 alt = mapping.modifierMask({XK_Alt_L, XK_Alt_R, XK_Meta_L});
        native |= alt ? alt : quint32(XCB_MOD_MASK_1);
    }
    if (mods & Qt::MetaModifier) {
        const quint32 meta = mapping.modifierMask({XK_Super_L, XK_Super_R, XK_Hyper_L});
        native |= meta ? meta : quint32(XCB_MOD_MASK_4);
    }
    out->code = code;
    out->mods = native;
    return true;
}

bool QxtGlobalShortcutPrivate::registerShortcut(const NativeKey &key)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // Builds the stroke backend's key table now, so the first hotkey does not
    // wait for the server before its first stroke.
    keyinput::platformBackend().mapVirtualKey(keyinput::VkControl, keyinput::MapVkToVsc);

    numLockMask = KeyboardMapping(c).modifierMask({XK_Num_Lock});
    const xcb_window_t root = QX11Info::appRootWindow();
    quint32 variants[4];
    const int count = lockVariants(variants);

    // Checked grabs: the server refuses (BadAccess) a combination another
    // client holds, and each refusal must be seen.
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < count; ++i)
        cookies[i] = xcb_grab_key_checked(c, 1, root, quint16(key.mods | variants[i]), key.code,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool granted[4] = {};
    bool all = true;
    for (int i = 0; i < count; ++i) {
        xcb_generic_error_t *error = xcb_request_check(c, cookies[i]);
        granted[i] = !error;
        all = all && granted[i];
        std::free(error);
    }
    if (all)
        return true;

    // Half a hotkey is none: it would work or not depending on the lock keys.
    for (int i = 0; i < count; ++i)
        if (granted[i])
            xcb_ungrab_key(c, key.code, root, quint16(key.mods | variants[i]));
    xcb_flush(c);
    return false;
}

bool QxtGlobalShortcutPrivate::unregisterShortcut(const NativeKey &key)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const xcb_window_t root = QX11Info::appRootWindow();
    quint32 variants[4];
    const int count = lockVariants(variants);
    for (int i = 0; i < count; ++i)
        xcb_ungrab_key(c, key.code, root, quint16(key.mods | variants[i]));
    xcb_flush(c);
    return true;
}

QAbstractNativeEventFilter *QxtGlobalShortcutPrivate::eventFilter()
{
    static ShortcutFilter filter;
    return &filter;
}
