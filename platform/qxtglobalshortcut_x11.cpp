// System-wide hotkeys on X11: a passive key grab on the root window per
// combination, taken once for every state of the lock keys, on the connection
// Qt itself uses.
#include "qxtglobalshortcut_p.h"

#include "keyboard_x11.h"

#include <QByteArray>
#include <QPointer>
#include <QX11Info>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>

namespace {

using NativeKey = QxtGlobalShortcutPrivate::NativeKey;

// Shift, Lock, Control and Mod1..Mod5: the bits of an event's state that are
// modifiers (the rest are pointer buttons and the XKB group).
constexpr quint32 ModifierBits = 0xFF;

// The NumLock bit of the grabs in force. The lock keys must not make a
// hotkey fail, so their bits are grabbed in every combination and ignored
// when matching. Read from the keyboard model at each registration; the
// model changes only with a mapping change, and then every grab is let go
// with the old bit before any is taken with the new one.
quint32 numLockMask = 0;

quint32 lockBits()
{
    return XCB_MOD_MASK_LOCK | numLockMask;
}

xcb_connection_t *connection()
{
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
}

void followMappingChanges(X11Keyboard *keyboard);

// The keyboard model the key strokes use too, with its changes followed.
X11Keyboard *keyboard()
{
    X11Keyboard *keyboard = X11Keyboard::instance();
    if (keyboard)
        followMappingChanges(keyboard);
    return keyboard;
}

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

// The modifier bit that the first of the keysyms' keys sets, or the usual one.
quint32 firstMask(const x11::Keymap &keymap, std::initializer_list<xcb_keysym_t> keysyms, quint32 usual)
{
    for (xcb_keysym_t keysym : keysyms)
        if (const quint32 mask = keymap.modifierMask(keysym))
            return mask;
    return usual;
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

void followMappingChanges(X11Keyboard *keyboard)
{
    static QPointer<X11Keyboard> followed;
    if (followed == keyboard)
        return;
    followed = keyboard;
    QObject::connect(keyboard, &X11Keyboard::changed, keyboard, [] {
        xcb_connection_t *c = connection();
        if (!c)
            return;
        // Hotkeys sit on key codes here, where Windows binds them to virtual
        // keys: after a layout switch each must move to the key that now
        // carries its letter. With the server grabbed no other client can
        // take a key between our letting go and taking again.
        xcb_grab_server(c);
        QxtGlobalShortcutPrivate::rebind();
        xcb_ungrab_server(c);
        xcb_flush(c);
    });
}

} // namespace

bool QxtGlobalShortcutPrivate::nativeKey(Qt::Key key, Qt::KeyboardModifiers mods, NativeKey *out)
{
    const X11Keyboard *keys = keyboard();
    if (!keys)
        return false;
    const x11::Keymap &keymap = keys->keymap();
    // The key that carries the letter in the locked group, as the strokes use.
    const xcb_keycode_t code = keys->keycode(keysymOfQtKey(key));
    if (!code)
        return false;

    quint32 native = 0;
    if (mods & Qt::ShiftModifier)
        native |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        native |= XCB_MOD_MASK_CONTROL;
    // Alt and Meta (the logo key) sit on whichever modifier the mapping puts
    // their keys; Mod1 and Mod4 are the usual places.
    if (mods & Qt::AltModifier)
        native |= firstMask(keymap, {XK_Alt_L, XK_Alt_R, XK_Meta_L}, XCB_MOD_MASK_1);
    if (mods & Qt::MetaModifier)
        native |= firstMask(keymap, {XK_Super_L, XK_Super_R, XK_Hyper_L}, XCB_MOD_MASK_4);
    out->code = code;
    out->mods = native;
    return true;
}

bool QxtGlobalShortcutPrivate::registerShortcut(const NativeKey &key)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const X11Keyboard *keys = keyboard();
    if (!keys)
        return false;
    numLockMask = keys->numLockMask();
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
