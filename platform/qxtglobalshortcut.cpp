#include "qxtglobalshortcut.h"
#include "qxtglobalshortcut_p.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QHash>
#include <QVector>

namespace {

using NativeKey = QxtGlobalShortcutPrivate::NativeKey;

QHash<NativeKey, QxtGlobalShortcut *> &registered()
{
    static QHash<NativeKey, QxtGlobalShortcut *> map;
    return map;
}

// Every shortcut alive, in the order they were made.
QVector<QxtGlobalShortcut *> &live()
{
    static QVector<QxtGlobalShortcut *> shortcuts;
    return shortcuts;
}

} // namespace

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent), m_shortcut(shortcut)
{
    m_hasKey = !shortcut.isEmpty() && (shortcut[0] & ~int(Qt::KeyboardModifierMask)) != 0;
    QxtGlobalShortcutPrivate::attach(this);
    QxtGlobalShortcutPrivate::take(this);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    QxtGlobalShortcutPrivate::detach(this);

    // A combination we do not hold cannot be released: Windows answers such a
    // release with ERROR_HOTKEY_NOT_REGISTERED, and X11 would report nothing,
    // so the failure is reported here for every platform alike.
    const NativeKey key = QxtGlobalShortcutPrivate::heldKey(this);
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

QxtGlobalShortcutPrivate::NativeKey QxtGlobalShortcutPrivate::heldKey(const QxtGlobalShortcut *shortcut)
{
    NativeKey key;
    key.code = shortcut->m_nativeCode;
    key.mods = shortcut->m_nativeMods;
    return key;
}

void QxtGlobalShortcutPrivate::take(QxtGlobalShortcut *shortcut)
{
    // Only the first key of a sequence can be a system-wide hotkey.
    const int combined = shortcut->m_hasKey ? shortcut->m_shortcut[0] : 0;
    const auto qtKey = Qt::Key(combined & ~int(Qt::KeyboardModifierMask));
    const auto qtMods = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));

    NativeKey key;
    const bool known = shortcut->m_hasKey && nativeKey(qtKey, qtMods, &key);
    shortcut->m_nativeCode = key.code;
    shortcut->m_nativeMods = key.mods;
    // One process holds a combination once: a second object for it is refused,
    // as Windows refuses a second RegisterHotKey of the same combination.
    shortcut->m_registered = known && !find(key) && registerShortcut(key);
    if (shortcut->m_registered)
        registered().insert(key, shortcut);
    else
        qWarning() << "QxtGlobalShortcut failed to register:" << shortcut->m_shortcut.toString();
}

void QxtGlobalShortcutPrivate::attach(QxtGlobalShortcut *shortcut)
{
    if (live().isEmpty()) {
        if (auto *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(eventFilter());
    }
    live().append(shortcut);
}

void QxtGlobalShortcutPrivate::detach(QxtGlobalShortcut *shortcut)
{
    const NativeKey key = heldKey(shortcut);
    if (shortcut->m_registered && registered().value(key) == shortcut)
        registered().remove(key);
    live().removeOne(shortcut);
    if (live().isEmpty()) {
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

void QxtGlobalShortcutPrivate::rebind()
{
    // Everything is let go before anything is taken: a layout such as the
    // German one moves Y and Z onto each other's keys.
    QVector<QxtGlobalShortcut *> held;
    for (QxtGlobalShortcut *shortcut : live()) {
        if (!shortcut->m_registered)
            continue;
        unregisterShortcut(heldKey(shortcut));
        shortcut->m_registered = false;
        held.append(shortcut);
    }
    registered().clear();
    // One never held stays so, as a refused hotkey does on Windows, where
    // hotkeys sit on virtual keys and no layout moves them.
    for (QxtGlobalShortcut *shortcut : held)
        take(shortcut);
}
