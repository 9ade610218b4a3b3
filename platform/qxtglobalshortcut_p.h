// The native half of QxtGlobalShortcut. The shared file keeps the map from
// native (key code, modifiers) to shortcut and the event filter's lifetime;
// exactly one qxtglobalshortcut_<platform>.cpp defines the functions marked
// "platform".
#pragma once

#include <QAbstractNativeEventFilter>
#include <QHashFunctions>
#include <QtGlobal>

class QxtGlobalShortcut;

class QxtGlobalShortcutPrivate
{
public:
    struct NativeKey
    {
        quint32 code = 0;
        quint32 mods = 0;
        bool operator==(const NativeKey &o) const { return code == o.code && mods == o.mods; }
    };

    // platform: the native key of a Qt key and modifiers; false when there is none.
    static bool nativeKey(Qt::Key key, Qt::KeyboardModifiers mods, NativeKey *out);
    // platform: take / release the combination system-wide; false on refusal.
    static bool registerShortcut(const NativeKey &key);
    static bool unregisterShortcut(const NativeKey &key);
    // platform: the filter that turns native notifications into activate().
    // Created once; installed by the first shortcut, removed by the last.
    static QAbstractNativeEventFilter *eventFilter();

    // shared: the native key a shortcut last tried to take.
    static NativeKey heldKey(const QxtGlobalShortcut *shortcut);
    // shared: takes the shortcut's combination on the key that carries it
    // now, with the warning when that is refused.
    static void take(QxtGlobalShortcut *shortcut);
    // shared: bookkeeping of live shortcuts and the filter.
    static void attach(QxtGlobalShortcut *shortcut);
    static void detach(QxtGlobalShortcut *shortcut);
    // shared: the shortcut registered for a native key, or nullptr.
    static QxtGlobalShortcut *find(const NativeKey &key);
    // shared: emits activated() of the shortcut for this key; false when none.
    static bool activate(const NativeKey &key);
    // shared, for a platform whose hotkeys sit on key codes: after the
    // keyboard mapping changed, lets go of every combination held and takes
    // each again, in the order they were made, on the key that now carries
    // it. A combination refused there is lost, with the warning.
    static void rebind();
};

inline uint qHash(const QxtGlobalShortcutPrivate::NativeKey &k, uint seed = 0)
{
    return qHash(quint64(k.code) << 32 | k.mods, seed);
}
