#include "qxtglobalshortcut.h"
#include "qxtglobalshortcut_p.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QHash>

namespace {

using NativeKey = QxtGlobalShortcutPrivate::NativeKey;

QHash<NativeKey, QxtGlobalShortcut *> &registered()
{
    static QHash<NativeKey, QxtGlobalShortcut *> map;
    return map;
}

int liveShortcuts = 0;

} // namespace

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent), m_shortcut(shortcut)
{
    // Only the first key of a sequence can be a system-wide hotkey.
    const int combined = shortcut.isEmpty() ? 0 : shortcut[0];
    const auto qtKey = Qt::Key(combined & ~int(Qt::KeyboardModifierMask));
    const auto qtMods = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
    m_hasKey = qtKey != 0;

    NativeKey key;
    const bool known = m_hasKey && QxtGlobalShortcutPrivate::nativeKey(qtKey, qtMods, &key);
    m_nativeCode = key.code;
    m_nativeMods = key.mods;
    // One process holds a combination once: a second object for it is refused,
    // as Windows refuses a second RegisterHotKey of the same combination.
    m_registered = known && !QxtGlobalShortcutPrivate::find(key)
                   && QxtGlobalShortcutPrivate::registerShortcut(key);
    QxtGlobalShortcutPrivate::attach(m_registered ? this : nullptr, key);

    if (!m_registered)
        qWarning() << "QxtGlobalShortcut failed to register:" << m_shortcut.toString();
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    NativeKey key;
    key.code = m_nativeCode;
    key.mods = m_nativeMods;
    QxtGlobalShortcutPrivate::detach(m_registered ? this : nullptr, key);

    // A combination we never held cannot be released: Windows answers such a
    // release with ERROR_HOTKEY_NOT_REGISTERED, and X11 would report nothing,
    // so the failure is reported here for every platform alike.
    if (m_hasKey && !(m_registered && QxtGlobalShortcutPrivate::unregisterShortcut(key)))
        qWarning() << "QxtGlobalShortcut failed to unregister:" << m_shortcut.toString();
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    return m_shortcut;
}

bool QxtGlobalShortcut::isRegistered() const
{
    return m_registered;
}

void QxtGlobalShortcutPrivate::attach(QxtGlobalShortcut *shortcut, const NativeKey &key)
{
    if (liveShortcuts++ == 0) {
        if (auto *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(eventFilter());
    }
    if (shortcut)
        registered().insert(key, shortcut);
}

void QxtGlobalShortcutPrivate::detach(QxtGlobalShortcut *shortcut, const NativeKey &key)
{
    if (shortcut && registered().value(key) == shortcut)
        registered().remove(key);
    if (--liveShortcuts == 0) {
        if (auto *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(eventFilter());
    }
}

QxtGlobalShortcut *QxtGlobalShortcutPrivate::find(const NativeKey &key)
{
    return registered().value(key, nullptr);
}

bool QxtGlobalShortcutPrivate::activate(const NativeKey &key)
{
    QxtGlobalShortcut *shortcut = find(key);
    if (!shortcut)
        return false;
    emit shortcut->activated();
    return true;
}
