// STUB: replaced by the real X11 backend.
#include "qxtglobalshortcut_p.h"
namespace {
class Filter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &, void *, long *) override { return false; }
};
}
bool QxtGlobalShortcutPrivate::nativeKey(Qt::Key key, Qt::KeyboardModifiers mods, NativeKey *out) { out->code = key; out->mods = mods; return true; }
bool QxtGlobalShortcutPrivate::registerShortcut(const NativeKey &) { return false; }
bool QxtGlobalShortcutPrivate::unregisterShortcut(const NativeKey &) { return false; }
QAbstractNativeEventFilter *QxtGlobalShortcutPrivate::eventFilter() { static Filter f; return &f; }
