// The X11 key-stroke and hotkey backends inside the test process, on the
// connection Qt opens to the test's own X server. The other client that
// holds or probes grabs is the test's XDriver connection.
#include "keyboard_x11.h"
#include "keyinput.h"
#include "qxtglobalshortcut.h"
#include "qxtglobalshortcut_p.h"
#include "xdriver.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QX11Info>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// A round trip on Qt's connection: the server has handled all Qt sent.
void syncQt()
{
    xcb_connection_t *c = QX11Info::connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool keyDownOnQtConnection(xcb_keycode_t keycode)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_query_keymap_reply_t *reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    const bool down = reply && (reply->keys[keycode / 8] & (1u << (keycode % 8)));
    std::free(reply);
    return down;
}

// Sets the keyboard's layouts on the test's display, as a desktop does.
bool setxkbmap(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

// Tells when Qt has handled every event the server sent it so far: a
// message sent to a window of Qt's connection arrives behind them all.
class EventMarker : public QAbstractNativeEventFilter
{
public:
    EventMarker()
    {
        xcb_connection_t *c = QX11Info::connection();
        m_window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, QX11Info::appRootWindow(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    ~EventMarker() override
    {
        xcb_destroy_window(QX11Info::connection(), m_window);
        xcb_flush(QX11Info::connection());
    }

    // True once Qt handled the events that came before the marker.
    bool pass()
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = XCB_ATOM_STRING;
        message.data.data32[0] = ++m_sent;
        xcb_connection_t *c = QX11Info::connection();
        xcb_send_event(c, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(c);
        return QTest::qWaitFor([this] { return m_seen == m_sent; }, 10000);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_client_message_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE || event->window != m_window)
            return false;
        m_seen = event->data.data32[0];
        return true;
    }

private:
    xcb_window_t m_window = 0;
    quint32 m_sent = 0;
    quint32 m_seen = 0;
};

const char registerWarning[] = "QxtGlobalShortcut failed to register: \"Ctrl+D\"";
const char unregisterWarning[] = "QxtGlobalShortcut failed to unregister: \"Ctrl+D\"";

} // namespace

class X11Backends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scanCodes_data();
    void scanCodes();
    void strokesPressAndReleaseTheVirtualKey_data();
    void strokesPressAndReleaseTheVirtualKey();
    void keyTableFollowsMappingChanges();
    void controlReleaseLetsGoOfEveryCtrlKey_data();
    void controlReleaseLetsGoOfEveryCtrlKey();

    void nativeKeys_data();
    void nativeKeys();
    void hotkeyHoldsEveryLockState();
    void refusedVariantReleasesTheOthers_data();
    void refusedVariantReleasesTheOthers();
    void notifications_data();
    void notifications();
    void othersFireOnceOneIsDestroyed_data();
    void othersFireOnceOneIsDestroyed();
    void keyboardIsFreeWhenActivated();
    void hotkeysMoveWithTheirKey();
    void hotkeysFollowTheNumLockBit();
    void lettersByLayoutGroup_data();
    void lettersByLayoutGroup();

private:
    // Moves a letter (lower and upper case) from one key to another that
    // had no symbols, leaving none on the first, as a new layout would.
    void moveLetter(xcb_keysym_t lower, xcb_keycode_t from, xcb_keycode_t to);

    std::unique_ptr<XDriver> x;
    std::unique_ptr<EventMarker> marker;
    quint16 numLock = 0;
    xcb_keycode_t keyD = 0;
    // The letters' keys with the us layout.
    QHash<char, xcb_keycode_t> usKeys;
};

void X11Backends::moveLetter(xcb_keysym_t lower, xcb_keycode_t from, xcb_keycode_t to)
{
    const xcb_keysym_t letter[2] = {lower, lower - XK_a + XK_A};
    const xcb_keysym_t none[2] = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
    xcb_connection_t *c = x->connection();
    xcb_change_keyboard_mapping(c, 1, to, 2, letter);
    xcb_change_keyboard_mapping(c, 1, from, 2, none);
    x->sync();
}

void X11Backends::initTestCase()
{
    QVERIFY2(QX11Info::isPlatformX11(), "run on an X server (tests/support/with-xvfb)");
    x = std::make_unique<XDriver>();
    QVERIFY(x->isValid());
    numLock = x->modifierMask(XK_Num_Lock);
    QVERIFY2(numLock, "the server's keyboard has no NumLock modifier");
    keyD = x->keycode(XK_d);
    QCOMPARE(keyD, xcb_keycode_t(40)); // an evdev keymap, as the scan codes below assume
    for (char letter = 'a'; letter <= 'z'; ++letter)
        usKeys.insert(letter, x->keycode(xcb_keysym_t(XK_a + (letter - 'a'))));
    marker = std::make_unique<EventMarker>();
}

void X11Backends::init()
{
    x->reset();
}

void X11Backends::cleanup()
{
    // Grabs of the other client, and keys, that a failed check left behind.
    xcb_ungrab_key(x->connection(), keyD, x->root(), XCB_MOD_MASK_ANY);
    x->reset();
}

void X11Backends::scanCodes_data()
{
    QTest::addColumn<unsigned>("vk");
    QTest::addColumn<unsigned>("mapType");
    QTest::addColumn<unsigned>("scan");

    // The PC scan codes, which evdev key codes are offset from by 8.
    QTest::newRow("Q") << unsigned('Q') << 0u << 0x10u;
    QTest::newRow("W") << unsigned('W') << 0u << 0x11u;
    QTest::newRow("E") << unsigned('E') << 0u << 0x12u;
    QTest::newRow("R") << unsigned('R') << 0u << 0x13u;
    QTest::newRow("D") << unsigned('D') << 0u << 0x20u;
    QTest::newRow("V") << unsigned('V') << 0u << 0x2Fu;
    QTest::newRow("control") << unsigned(keyinput::VkControl) << 0u << 0x1Du;
    QTest::newRow("digit 1") << 0x31u << 0u << 0x02u;
    QTest::newRow("F1") << 0x70u << 0u << 0x3Bu;
    QTest::newRow("no such key") << 0x07u << 0u << 0u;
    QTest::newRow("0x71 is F2, not q") << 0x71u << 0u << 0x3Cu;
    QTest::newRow("other map type") << unsigned('Q') << 1u << 0u;
}

void X11Backends::scanCodes()
{
    QFETCH(unsigned, vk);
    QFETCH(unsigned, mapType);
    QFETCH(unsigned, scan);
    QCOMPARE(keyinput::platformBackend().mapVirtualKey(vk, mapType), scan);
}

void X11Backends::strokesPressAndReleaseTheVirtualKey_data()
{
    QTest::addColumn<int>("vk");
    QTest::addColumn<int>("scan");
    QTest::addColumn<int>("keysym");

    QTest::newRow("Q") << int('Q') << 0x10 << int(XK_q);
    QTest::newRow("D") << int('D') << 0x20 << int(XK_d);
    QTest::newRow("control") << int(keyinput::VkControl) << 0x1D << int(XK_Control_L);
    // As on Windows the vk decides; a wrong scan code changes nothing.
    QTest::newRow("vk over scan") << int('E') << 0x11 << int(XK_e);
}

void X11Backends::strokesPressAndReleaseTheVirtualKey()
{
    QFETCH(int, vk);
    QFETCH(int, scan);
    QFETCH(int, keysym);
    const xcb_keycode_t keycode = x->keycode(xcb_keysym_t(keysym));
    QVERIFY(keycode);
    keyinput::Backend &backend = keyinput::platformBackend();

    backend.keybdEvent(std::uint8_t(vk), std::uint8_t(scan), 0, 0);
    backend.flush();
    // Asked on Qt's own connection, so after the stroke in the same stream.
    QVERIFY(keyDownOnQtConnection(keycode));

    backend.keybdEvent(std::uint8_t(vk), std::uint8_t(scan), keyinput::KeyEventKeyUp, 0);
    backend.flush();
    QVERIFY(!keyDownOnQtConnection(keycode));
}

void X11Backends::keyTableFollowsMappingChanges()
{
    keyinput::Backend &backend = keyinput::platformBackend();
    QCOMPARE(backend.mapVirtualKey('Q', keyinput::MapVkToVsc), 0x10u);

    // Move q from its key to a key code that has no symbols.
    const xcb_keycode_t keyQ = x->keycode(XK_q);
    const xcb_keycode_t spare = x->unusedKeycode();
    QVERIFY(spare);
    auto restore = qScopeGuard([&] { moveLetter(XK_q, spare, keyQ); });
    moveLetter(XK_q, keyQ, spare);
    // The server announces the change; the table follows without a restart.
    QTRY_COMPARE_WITH_TIMEOUT(backend.mapVirtualKey('Q', keyinput::MapVkToVsc), unsigned(spare - 8), 10000);

    restore.dismiss();
    moveLetter(XK_q, spare, keyQ);
    QTRY_COMPARE_WITH_TIMEOUT(backend.mapVirtualKey('Q', keyinput::MapVkToVsc), 0x10u, 10000);
}

void X11Backends::nativeKeys_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("mods");

    QTest::newRow("Ctrl+D") << QKeySequence(QStringLiteral("Ctrl+D")) << true << 40 << int(XCB_MOD_MASK_CONTROL);
    QTest::newRow("Ctrl+V") << QKeySequence(QStringLiteral("Ctrl+V")) << true << 55 << int(XCB_MOD_MASK_CONTROL);
    QTest::newRow("Shift+Q") << QKeySequence(QStringLiteral("Shift+Q")) << true << 24 << int(XCB_MOD_MASK_SHIFT);
    QTest::newRow("Alt+W") << QKeySequence(QStringLiteral("Alt+W")) << true << 25 << int(XCB_MOD_MASK_1);
    QTest::newRow("Meta+E") << QKeySequence(QStringLiteral("Meta+E")) << true << 26 << int(XCB_MOD_MASK_4);
    QTest::newRow("Ctrl+Shift+1") << QKeySequence(QStringLiteral("Ctrl+Shift+1")) << true << 10
                                  << int(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    QTest::newRow("F1") << QKeySequence(QStringLiteral("F1")) << true << 67 << 0;
    QTest::newRow("Ctrl+,") << QKeySequence(QStringLiteral("Ctrl+,")) << true << 59 << int(XCB_MOD_MASK_CONTROL);
    // No key of the keyboard produces F35.
    QTest::newRow("no key") << QKeySequence(QStringLiteral("Ctrl+F35")) << false << 0 << 0;
}

void X11Backends::nativeKeys()
{
    QFETCH(QKeySequence, sequence);
    QFETCH(bool, known);
    QFETCH(int, keycode);
    QFETCH(int, mods);

    const int combined = sequence[0];
    QxtGlobalShortcutPrivate::NativeKey key;
    QCOMPARE(QxtGlobalShortcutPrivate::nativeKey(Qt::Key(combined & ~int(Qt::KeyboardModifierMask)),
                                                 Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask)),
                                                 &key),
             known);
    if (known) {
        QCOMPARE(int(key.code), keycode);
        QCOMPARE(int(key.mods), mods);
    }
}

void X11Backends::hotkeyHoldsEveryLockState()
{
    const quint16 ctrl = XCB_MOD_MASK_CONTROL;
    const quint16 variants[] = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
    {
        QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
        QVERIFY(shortcut.isRegistered());
        for (quint16 lock : variants)
            QVERIFY2(x->grabbedElsewhere(keyD, ctrl | lock), qPrintable(QString::number(lock, 16)));
        // Only the combination itself: other modifiers stay free.
        QVERIFY(!x->grabbedElsewhere(keyD, ctrl | XCB_MOD_MASK_SHIFT));
        QVERIFY(!x->grabbedElsewhere(keyD, 0));
    }
    syncQt();
    for (quint16 lock : variants)
        QVERIFY2(!x->grabbedElsewhere(keyD, ctrl | lock), qPrintable(QString::number(lock, 16)));
}

void X11Backends::refusedVariantReleasesTheOthers_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("plain") << 0;
    QTest::newRow("CapsLock") << int(XCB_MOD_MASK_LOCK);
    QTest::newRow("NumLock") << -1;
    QTest::newRow("CapsLock and NumLock") << -2;
}

void X11Backends::refusedVariantReleasesTheOthers()
{
    QFETCH(int, held);
    const quint16 lock = held == -1 ? numLock : held == -2 ? quint16(numLock | XCB_MOD_MASK_LOCK) : quint16(held);
    const quint16 ctrl = XCB_MOD_MASK_CONTROL;
    const quint16 variants[] = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};

    // Another program holds one lock state of the combination.
    QVERIFY(x->grabKey(keyD, ctrl | lock));
    {
        QTest::ignoreMessage(QtWarningMsg, registerWarning);
        QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
        QVERIFY(!shortcut.isRegistered());
        syncQt();
        // What the refused shortcut had taken meanwhile is free again.
        for (quint16 other : variants)
            if (other != lock)
                QVERIFY2(!x->grabbedElsewhere(keyD, ctrl | other), qPrintable(QString::number(other, 16)));
        QTest::ignoreMessage(QtWarningMsg, unregisterWarning);
    }
    x->ungrabKey(keyD, ctrl | lock);
}

void X11Backends::notifications_data()
{
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<int>("responseType");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("activations");

    const QByteArray xcb("xcb_generic_event_t");
    const int ctrl = XCB_MOD_MASK_CONTROL;
    // numLock is known only once the test case started: -1 stands for it.
    QTest::newRow("Ctrl+D") << xcb << int(XCB_KEY_PRESS) << 40 << ctrl << 1 << 1;
    QTest::newRow("with CapsLock") << xcb << int(XCB_KEY_PRESS) << 40 << (ctrl | XCB_MOD_MASK_LOCK) << 1 << 1;
    QTest::newRow("with NumLock") << xcb << int(XCB_KEY_PRESS) << 40 << -1 << 1 << 1;
    QTest::newRow("with a mouse button down") << xcb << int(XCB_KEY_PRESS) << 40
                                              << (ctrl | XCB_KEY_BUT_MASK_BUTTON_1) << 1 << 1;
    QTest::newRow("auto-repeat") << xcb << int(XCB_KEY_PRESS) << 40 << ctrl << 3 << 3;
    QTest::newRow("release") << xcb << int(XCB_KEY_RELEASE) << 40 << ctrl << 1 << 0;
    QTest::newRow("no Ctrl") << xcb << int(XCB_KEY_PRESS) << 40 << 0 << 1 << 0;
    QTest::newRow("Ctrl+Shift") << xcb << int(XCB_KEY_PRESS) << 40 << (ctrl | XCB_MOD_MASK_SHIFT) << 1 << 0;
    QTest::newRow("Ctrl+Alt") << xcb << int(XCB_KEY_PRESS) << 40 << (ctrl | XCB_MOD_MASK_1) << 1 << 0;
    QTest::newRow("other key") << xcb << int(XCB_KEY_PRESS) << 41 << ctrl << 1 << 0;
    QTest::newRow("not an xcb event") << QByteArray("windows_generic_MSG") << int(XCB_KEY_PRESS) << 40 << ctrl << 1 << 0;
}

void X11Backends::notifications()
{
    QFETCH(QByteArray, eventType);
    QFETCH(int, responseType);
    QFETCH(int, keycode);
    QFETCH(int, state);
    QFETCH(int, presses);
    QFETCH(int, activations);
    if (state == -1)
        state = XCB_MOD_MASK_CONTROL | numLock;

    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QVERIFY(shortcut.isRegistered());
    QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);

    xcb_key_press_event_t event = {};
    event.response_type = quint8(responseType);
    event.detail = xcb_keycode_t(keycode);
    event.state = quint16(state);
    event.root = QX11Info::appRootWindow();
    event.event = event.root;
    QAbstractNativeEventFilter *filter = QxtGlobalShortcutPrivate::eventFilter();
    for (int i = 0; i < presses; ++i) {
        long result = 0;
        // Qt must go on with the event in every case.
        QVERIFY(!filter->nativeEventFilter(eventType, &event, &result));
    }
    QCOMPARE(activated.count(), activations);
}

void X11Backends::othersFireOnceOneIsDestroyed_data()
{
    QTest::addColumn<QString>("destroyed");
    QTest::addColumn<QString>("madeLater");

    // Ctrl+D, Ctrl+X and Ctrl+C are made in this order; then the letters of
    // "destroyed" go, in order, and those of "madeLater" are made.
    QTest::newRow("first made destroyed") << "D" << "";
    QTest::newRow("middle one destroyed") << "X" << "";
    QTest::newRow("last made destroyed") << "C" << "";
    QTest::newRow("all but one destroyed") << "CD" << "";
    QTest::newRow("one destroyed, another made") << "D" << "V";
    QTest::newRow("all destroyed, one made again") << "DXC" << "X";
}

void X11Backends::othersFireOnceOneIsDestroyed()
{
    QFETCH(QString, destroyed);
    QFETCH(QString, madeLater);

    std::map<char, std::unique_ptr<QxtGlobalShortcut>> shortcuts;
    const auto make = [&](const QString &letters) {
        for (QChar letter : letters)
            shortcuts[letter.toLatin1()] =
                std::make_unique<QxtGlobalShortcut>(QKeySequence(QStringLiteral("Ctrl+") + letter));
    };
    make(QStringLiteral("DXC"));
    for (QChar letter : destroyed)
        shortcuts.erase(letter.toLatin1());
    make(madeLater);
    syncQt();

    std::map<char, std::unique_ptr<QSignalSpy>> activated;
    for (const auto &made : shortcuts) {
        QVERIFY2(made.second->isRegistered(), qPrintable(made.second->shortcut().toString()));
        activated[made.first] = std::make_unique<QSignalSpy>(made.second.get(), &QxtGlobalShortcut::activated);
    }
    const auto press = [&](char letter) {
        x->key(XK_Control_L, true);
        x->tap(xcb_keysym_t(XK_a + (letter - 'A')));
        x->key(XK_Control_L, false);
    };
    // The letters let go of first, to no one; then each one held, on a
    // real key press, as a user makes it.
    for (QChar letter : destroyed + QStringLiteral("V"))
        if (!shortcuts.count(letter.toLatin1()))
            press(letter.toLatin1());
    for (const auto &spy : activated) {
        press(spy.first);
        QVERIFY2(!spy.second->isEmpty() || spy.second->wait(10000),
                 qPrintable(QStringLiteral("Ctrl+%1 pressed, never activated").arg(QChar(spy.first))));
    }
    // Each answered its own press only.
    for (const auto &spy : activated)
        QVERIFY2(spy.second->count() == 1, qPrintable(QStringLiteral("Ctrl+%1: %2 activations")
                                                          .arg(QChar(spy.first)).arg(spy.second->count())));
}

void X11Backends::keyboardIsFreeWhenActivated()
{
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QVERIFY(shortcut.isRegistered());
    int status = -1;
    connect(&shortcut, &QxtGlobalShortcut::activated, this, [&] {
        // Whatever the handler sends from here on must find the keyboard
        // free. Everything Qt sent is handled first; then another client
        // tries to grab the keyboard, which it cannot while we hold it.
        syncQt();
        xcb_connection_t *c = x->connection();
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, x->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        status = reply ? reply->status : -2;
        std::free(reply);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        x->sync();
    });

    // The hotkey as a user holds it: the key stays down, so without the
    // ungrab the server's grab would still be ours when the handler runs.
    x->key(XK_Control_L, true);
    x->key(XK_d, true);
    QTRY_VERIFY_WITH_TIMEOUT(status != -1, 10000);
    x->key(XK_d, false);
    x->key(XK_Control_L, false);
    QCOMPARE(status, int(XCB_GRAB_STATUS_SUCCESS));
}

void X11Backends::controlReleaseLetsGoOfEveryCtrlKey_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::newRow("left") << QList<int>{XK_Control_L};
    QTest::newRow("right") << QList<int>{XK_Control_R};
    QTest::newRow("both") << QList<int>{XK_Control_L, XK_Control_R};
}

void X11Backends::controlReleaseLetsGoOfEveryCtrlKey()
{
    QFETCH(QList<int>, held);
    for (int keysym : held)
        x->key(xcb_keysym_t(keysym), true);
    x->sync();
    QVERIFY(x->modifierState() & XCB_MOD_MASK_CONTROL);

    keyinput::Backend &backend = keyinput::platformBackend();
    backend.keybdEvent(keyinput::VkControl, 0x1D, keyinput::KeyEventKeyUp, 0);
    backend.flush();
    syncQt();
    QCOMPARE(x->keysDown(), QVector<xcb_keycode_t>());
    QCOMPARE(x->modifierState() & XCB_MOD_MASK_CONTROL, 0);
}

void X11Backends::hotkeysMoveWithTheirKey()
{
    const quint16 ctrl = XCB_MOD_MASK_CONTROL;
    const quint16 variants[] = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QVERIFY(shortcut.isRegistered());
    QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);

    // d moves to a key that had no symbol, as a new layout would move it.
    const xcb_keycode_t spare = x->unusedKeycode();
    QVERIFY(spare);
    auto restore = qScopeGuard([&] {
        moveLetter(XK_d, spare, keyD);
        x->reloadKeymap();
    });
    moveLetter(XK_d, keyD, spare);
    X11Keyboard *keyboard = X11Keyboard::instance();
    QVERIFY(keyboard);
    QTRY_COMPARE_WITH_TIMEOUT(keyboard->keymap().keycode(XK_d), spare, 10000);

    // Held on the new key in every lock state, and let go on the old one.
    for (quint16 lock : variants) {
        QVERIFY2(x->grabbedElsewhere(spare, ctrl | lock), qPrintable(QString::number(lock, 16)));
        QVERIFY2(!x->grabbedElsewhere(keyD, ctrl | lock), qPrintable(QString::number(lock, 16)));
    }
    x->reloadKeymap();
    x->key(XK_Control_L, true);
    x->tap(XK_d);
    x->key(XK_Control_L, false);
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 10000);
    QVERIFY(shortcut.isRegistered());
}

void X11Backends::hotkeysFollowTheNumLockBit()
{
    const quint16 ctrl = XCB_MOD_MASK_CONTROL;
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QVERIFY(shortcut.isRegistered());

    // NumLock moves to a modifier of its own.
    const quint16 moved = numLock == XCB_MOD_MASK_3 ? XCB_MOD_MASK_4 : XCB_MOD_MASK_3;
    auto mapping = [&](quint16 numLockBit) {
        // The modifier mapping as the keymap has it, with NumLock's key
        // taken off its modifier and put on the one of numLockBit.
        const x11::Keymap &keymap = x->display().keymap();
        const xcb_keycode_t numLockKey = x->keycode(XK_Num_Lock);
        std::vector<std::vector<xcb_keycode_t>> keys(8);
        std::size_t per = 1;
        for (int m = 0; m < 8; ++m) {
            for (xcb_keycode_t key : keymap.modifierKeys(x11::Modifier(m)))
                if (key != numLockKey)
                    keys[std::size_t(m)].push_back(key);
            if ((1 << m) == numLockBit)
                keys[std::size_t(m)].push_back(numLockKey);
            per = std::max(per, keys[std::size_t(m)].size());
        }
        std::vector<xcb_keycode_t> codes(8 * per, 0);
        for (std::size_t m = 0; m < 8; ++m)
            std::copy(keys[m].begin(), keys[m].end(), codes.begin() + std::ptrdiff_t(m * per));
        xcb_connection_t *c = x->connection();
        std::unique_ptr<xcb_set_modifier_mapping_reply_t, decltype(&std::free)> set(
            xcb_set_modifier_mapping_reply(c, xcb_set_modifier_mapping(c, quint8(per), codes.data()), nullptr),
            &std::free);
        return set && set->status == XCB_MAPPING_STATUS_SUCCESS;
    };
    auto restore = qScopeGuard([&] {
        mapping(numLock);
        x->reloadKeymap();
    });
    QVERIFY(mapping(moved));
    X11Keyboard *keyboard = X11Keyboard::instance();
    QVERIFY(keyboard);
    QTRY_COMPARE_WITH_TIMEOUT(keyboard->numLockMask(), moved, 10000);

    // The lock states are grabbed with the new bit, and the old bit's are let go.
    for (quint16 lock : {quint16(0), quint16(XCB_MOD_MASK_LOCK), moved, quint16(XCB_MOD_MASK_LOCK | moved)})
        QVERIFY2(x->grabbedElsewhere(keyD, ctrl | lock), qPrintable(QString::number(lock, 16)));
    for (quint16 lock : {numLock, quint16(XCB_MOD_MASK_LOCK | numLock)})
        QVERIFY2(!x->grabbedElsewhere(keyD, ctrl | lock), qPrintable(QString::number(lock, 16)));
}

void X11Backends::lettersByLayoutGroup_data()
{
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<int>("lockedGroup");
    // For each letter of "dxcytfbzgvqwer" (the hotkeys', then the macros'),
    // the letter of the us layout whose key must carry it.
    QTest::addColumn<QString>("usKeysOf");

    const QString us = QStringLiteral("dxcytfbzgvqwer");
    const QString german = QStringLiteral("dxcztfbygvqwer");
    // The keys of the first group, whatever the others have: the tool was
    // taking a letter's key in another group wherever that had a lower key
    // code.
    QTest::newRow("us,de") << QStringLiteral("us,de") << 0 << us;
    QTest::newRow("de,us") << QStringLiteral("de,us") << 0 << german;
    QTest::newRow("us,fr") << QStringLiteral("us,fr") << 0 << us;
    QTest::newRow("us,us(dvorak)") << QStringLiteral("us,us(dvorak)") << 0 << us;
    // The keys of the group a layout switcher locks.
    QTest::newRow("us,de, de locked") << QStringLiteral("us,de") << 1 << german;
    QTest::newRow("de,us, us locked") << QStringLiteral("de,us") << 1 << us;
    QTest::newRow("us,fr, fr locked") << QStringLiteral("us,fr") << 1 << QStringLiteral("dxcytfbwgvazer");
    // A group without Latin letters keeps the first group's keys.
    QTest::newRow("us,ru, ru locked") << QStringLiteral("us,ru") << 1 << us;
}

void X11Backends::lettersByLayoutGroup()
{
    QFETCH(QString, layouts);
    QFETCH(int, lockedGroup);
    QFETCH(QString, usKeysOf);
    const QString hotkeyLetters = QStringLiteral("dxcytfbzgv");
    const QString letters = hotkeyLetters + QStringLiteral("qwer");

    // The tool's ten hotkeys, taken before the layouts change.
    QObject hotkeys;
    QString fired;
    for (QChar letter : hotkeyLetters) {
        auto *shortcut = new QxtGlobalShortcut(QKeySequence(QStringLiteral("Ctrl+") + letter.toUpper()), &hotkeys);
        QVERIFY(shortcut->isRegistered());
        connect(shortcut, &QxtGlobalShortcut::activated, this, [&fired, letter] { fired += letter; });
    }
    XDriver locker; // an XKB client of its own, as a layout switcher is
    QVERIFY(locker.isValid());
    auto restore = qScopeGuard([&] {
        locker.lockGroup(0);
        setxkbmap({QStringLiteral("-layout"), QStringLiteral("us")});
        marker->pass();
    });
    QVERIFY(setxkbmap({QStringLiteral("-layout"), layouts}));
    // The first key from XTest after a new keymap has the server announce
    // the keymap again, as the keyboard it comes from changes: pressed here,
    // and the keymap read, before the group is locked, so that the lock
    // alone must move the keys.
    const xcb_keycode_t ctrl = x->keycode(XK_Control_L);
    x->keycodeKey(ctrl, true);
    x->keycodeKey(ctrl, false);
    QVERIFY(marker->pass());
    if (lockedGroup) {
        QVERIFY(locker.lockGroup(lockedGroup));
        QVERIFY(marker->pass());
    }

    // The strokes' keys, read as the us letters on those keys; and the
    // same look-up by a core client, from the two groups of the core rows.
    X11Keyboard *keyboard = X11Keyboard::instance();
    QVERIFY(keyboard);
    x11::Keymap core;
    QVERIFY(core.load(x->connection()));
    QString table;
    QString coreTable;
    for (QChar letter : letters) {
        table += QLatin1Char(usKeys.key(keyboard->keycodeOfVirtualKey(letter.toUpper().unicode()), '?'));
        const xcb_keysym_t keysym = XK_a + (letter.unicode() - 'a');
        coreTable += QLatin1Char(usKeys.key(core.keycode(keysym, lockedGroup), '?'));
    }
    QCOMPARE(table, usKeysOf);
    QCOMPARE(coreTable, usKeysOf);

    // Every hotkey is held again, none refused (which warns), and each
    // fires from the key that carries its letter.
    for (QObject *child : hotkeys.children()) {
        auto *shortcut = static_cast<QxtGlobalShortcut *>(child);
        QVERIFY2(shortcut->isRegistered(), qPrintable(shortcut->shortcut().toString()));
    }
    for (int i = 0; i < hotkeyLetters.size(); ++i) {
        const xcb_keycode_t key = usKeys.value(usKeysOf[i].toLatin1());
        x->keycodeKey(ctrl, true);
        x->keycodeKey(key, true);
        x->keycodeKey(key, false);
        x->keycodeKey(ctrl, false);
        QVERIFY2(QTest::qWaitFor([&] { return !fired.isEmpty(); }, 10000), "no hotkey fired");
        QCOMPARE(fired, QString(hotkeyLetters[i]));
        fired.clear();
    }
}

QTEST_MAIN(X11Backends)
#include "tst_x11_backends.moc"
