// The Windows half of QxtGlobalShortcut, built on Linux: qxtglobalshortcut_win.cpp
// talks to Win32 only through hotkey_win32.h, which is served here by a
// recording stand-in. The Win32 side of that header is run under Wine by
// wine_check.cpp.
#include "hotkey_win32.h"
#include "qxtglobalshortcut.h"
#include "qxtglobalshortcut_p.h"

#include <QSignalSpy>
#include <QtTest>

#include <vector>

// The stand-in's message: what decodeHotkeyMessage would read from a MSG.
struct tagMSG
{
    bool isHotkey;
    unsigned vk;
    unsigned mods;
};

namespace {

struct Call
{
    bool registering;
    unsigned vk;
    unsigned mods;
    bool operator==(const Call &o) const
    {
        return registering == o.registering && vk == o.vk && mods == o.mods;
    }
};

std::vector<Call> calls;
bool systemGrants = true;

} // namespace

namespace hotkey {

int hotkeyId(unsigned vk, unsigned mods)
{
    return int(mods << 8 | vk);
}

bool registerHotkey(unsigned vk, unsigned mods)
{
    calls.push_back({true, vk, mods});
    return systemGrants;
}

bool unregisterHotkey(unsigned vk, unsigned mods)
{
    calls.push_back({false, vk, mods});
    return systemGrants;
}

bool decodeHotkeyMessage(const tagMSG &msg, unsigned *vk, unsigned *mods)
{
    if (!msg.isHotkey)
        return false;
    *vk = msg.vk;
    *mods = msg.mods;
    return true;
}

} // namespace hotkey

Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestShortcutWin : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        calls.clear();
        systemGrants = true;
    }

    void nativeKey_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<bool>("known");
        QTest::addColumn<uint>("vk");
        QTest::addColumn<uint>("nativeMods");

        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+D") << Qt::Key_D << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 0x44u << 0x2u;
        QTest::newRow("A, first letter") << Qt::Key_A << none << true << 0x41u << 0x0u;
        QTest::newRow("Z, last letter") << Qt::Key_Z << none << true << 0x5Au << 0x0u;
        QTest::newRow("0, first digit") << Qt::Key_0 << none << true << 0x30u << 0x0u;
        QTest::newRow("9, last digit") << Qt::Key_9 << none << true << 0x39u << 0x0u;
        QTest::newRow("Shift+F1") << Qt::Key_F1 << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << 0x70u << 0x4u;
        QTest::newRow("Alt+F24") << Qt::Key_F24 << Qt::KeyboardModifiers(Qt::AltModifier) << true << 0x87u << 0x1u;
        QTest::newRow("Meta+X is Win+X") << Qt::Key_X << Qt::KeyboardModifiers(Qt::MetaModifier) << true << 0x58u << 0x8u;
        QTest::newRow("all four modifiers")
            << Qt::Key_V
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)
            << true << 0x56u << 0xFu;
        QTest::newRow("Escape: not offered") << Qt::Key_Escape << none << false << 0u << 0u;
        QTest::newRow("Space: not offered") << Qt::Key_Space << none << false << 0u << 0u;
        QTest::newRow("F25: not offered") << Qt::Key_F25 << none << false << 0u << 0u;
        QTest::newRow("'@', between digits and letters: not offered") << Qt::Key_At << none << false << 0u << 0u;
        QTest::newRow("keypad 5 is no main-row 5")
            << Qt::Key_5 << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 0u << 0u;
    }

    void nativeKey()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(bool, known);
        QFETCH(uint, vk);
        QFETCH(uint, nativeMods);

        QxtGlobalShortcutPrivate::NativeKey native;
        native.code = 0xDEAD;
        native.mods = 0xBEEF;
        QCOMPARE(QxtGlobalShortcutPrivate::nativeKey(key, mods, &native), known);
        if (known) {
            QCOMPARE(native.code, vk);
            QCOMPARE(native.mods, nativeMods);
        }
    }

    // The shortcut takes its combination from the system when made and gives
    // it back when destroyed.
    void registersAndReleases()
    {
        {
            QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+D")));
            QVERIFY(shortcut.isRegistered());
            QCOMPARE(calls.size(), std::size_t(1));
            QVERIFY((calls[0] == Call{true, 'D', hotkey::ModControl | hotkey::ModShift}));
        }
        QCOMPARE(calls.size(), std::size_t(2));
        QVERIFY((calls[1] == Call{false, 'D', hotkey::ModControl | hotkey::ModShift}));
    }

    // A refusal (another program holds Ctrl+D) is reported with the
    // combination, and what was never granted is not handed back.
    void refusalWarns()
    {
        systemGrants = false;
        {
            QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to register: \"Ctrl+D\"");
            QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
            QVERIFY(!shortcut.isRegistered());
            QTest::ignoreMessage(QtWarningMsg, "QxtGlobalShortcut failed to unregister: \"Ctrl+D\"");
        }
        QCOMPARE(calls.size(), std::size_t(1));
        QVERIFY((calls[0] == Call{true, 'D', hotkey::ModControl}));
    }

    // WM_HOTKEY for the combination activates its shortcut; the message is
    // never swallowed.
    void filter_data()
    {
        QTest::addColumn<QByteArray>("eventType");
        QTest::addColumn<bool>("isHotkey");
        QTest::addColumn<uint>("vk");
        QTest::addColumn<uint>("mods");
        QTest::addColumn<int>("activations");
        QTest::addColumn<bool>("noMessage");

        QTest::newRow("WM_HOTKEY Ctrl+D") << QByteArray("windows_generic_MSG") << true << 0x44u << 0x2u << 1 << false;
        QTest::newRow("WM_HOTKEY Ctrl+E, not ours") << QByteArray("windows_generic_MSG") << true << 0x45u << 0x2u << 0 << false;
        QTest::newRow("WM_HOTKEY D without Ctrl") << QByteArray("windows_generic_MSG") << true << 0x44u << 0x0u << 0 << false;
        QTest::newRow("other message") << QByteArray("windows_generic_MSG") << false << 0x44u << 0x2u << 0 << false;
        QTest::newRow("dispatcher window's message type")
            << QByteArray("windows_dispatcher_MSG") << true << 0x44u << 0x2u << 0 << false;
        QTest::newRow("X11 event") << QByteArray("xcb_generic_event_t") << true << 0x44u << 0x2u << 0 << false;
        QTest::newRow("no message at all") << QByteArray("windows_generic_MSG") << true << 0x44u << 0x2u << 0 << true;
    }

    void filter()
    {
        QFETCH(QByteArray, eventType);
        QFETCH(bool, isHotkey);
        QFETCH(uint, vk);
        QFETCH(uint, mods);
        QFETCH(int, activations);
        QFETCH(bool, noMessage);

        QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
        QVERIFY(shortcut.isRegistered());
        QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);

        tagMSG msg{isHotkey, vk, mods};
        long result = 0;
        QAbstractNativeEventFilter *filter = QxtGlobalShortcutPrivate::eventFilter();
        QVERIFY(filter);
        QCOMPARE(filter->nativeEventFilter(eventType, noMessage ? nullptr : &msg, &result), false);
        QCOMPARE(activated.count(), activations);
    }
};

QTEST_GUILESS_MAIN(TestShortcutWin)
#include "tst_qxtglobalshortcut_win.moc"
