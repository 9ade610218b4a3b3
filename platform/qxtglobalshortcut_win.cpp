// The Windows half of QxtGlobalShortcut. The Win32 calls live in
// hotkey_win32.cpp; this file only translates between Qt and them.
#include "qxtglobalshortcut_p.h"

#include "hotkey_win32.h"

#include <QByteArray>

namespace {

// The virtual-key code of a Qt key; 0 for a key we do not offer.
quint32 virtualKey(Qt::Key key)
{
    // Letters and digits: Qt's codes are the upper-case ASCII codes, and so
    // are the Windows ones.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return quint32(key);
    // VK_F1 .. VK_F24 are consecutive, as are Qt's.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + quint32(key - Qt::Key_F1);
    return 0;
}

class HotkeyFilter final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        // Every message the GUI thread's loop takes, thread messages included,
        // comes by as "windows_generic_MSG"; WM_HOTKEY of a hotkey without a
        // window is one of those.
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        unsigned vk = 0;
        unsigned mods = 0;
        if (hotkey::decodeHotkeyMessage(*static_cast<const tagMSG *>(message), &vk, &mods))
            QxtGlobalShortcutPrivate::activate({vk, mods});
        // Not swallowed: other filters may want it too, and a message with no
        // window goes nowhere when dispatched.
        return false;
    }
};

} // namespace

bool QxtGlobalShortcutPrivate::nativeKey(Qt::Key key, Qt::KeyboardModifiers mods, NativeKey *out)
{
    // Keypad keys have codes of their own (VK_NUMPAD0 ...): none is offered,
    // rather than taking the main-row key in their place.
    const quint32 vk = (mods & Qt::KeypadModifier) ? 0 : virtualKey(key);
    if (vk == 0)
        return false;
    quint32 native = 0;
    if (mods & Qt::ControlModifier)
        native |= hotkey::ModControl;
    if (mods & Qt::ShiftModifier)
        native |= hotkey::ModShift;
    if (mods & Qt::AltModifier)
        native |= hotkey::ModAlt;
    if (mods & Qt::MetaModifier)
        native |= hotkey::ModWin;
    out->code = vk;
    out->mods = native;
    return true;
}

bool QxtGlobalShortcutPrivate::registerShortcut(const NativeKey &key)
{
    return hotkey::registerHotkey(key.code, key.mods);
}

bool QxtGlobalShortcutPrivate::unregisterShortcut(const NativeKey &key)
{
    return hotkey::unregisterHotkey(key.code, key.mods);
}

QAbstractNativeEventFilter *QxtGlobalShortcutPrivate::eventFilter()
{
    static HotkeyFilter filter;
    return &filter;
}
