// The X server's keyboard as one snapshot: which key carries which keysym,
// in which layout group, and which keys the modifier mapping puts on each
// modifier. The core mapping is read through xcb-util-keysyms; the groups
// optionally from the XKB keymap through libxkbcommon-x11. Free of Qt, so the
// tool and the tests' own X clients read the keyboard the same way.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace x11 {

// The modifier indexes of the core protocol (the bit is 1 << index).
enum Modifier { ShiftIndex = 0, LockIndex, ControlIndex, Mod1Index, Mod2Index, Mod3Index, Mod4Index, Mod5Index };

class Keymap
{
public:
    Keymap();
    ~Keymap();
    Keymap(Keymap &&) noexcept;
    Keymap &operator=(Keymap &&) noexcept;

    // Reads the core keyboard and modifier mappings as the server has them
    // now, in one round trip. False, leaving the snapshot empty, when the
    // server answered neither. The groups are then those of the core rows:
    // two at most.
    bool load(xcb_connection_t *connection);
    // Also reads the XKB keymap, for every group each key has. This makes
    // the connection an XKB client, which the server then tells the group
    // in bits 13 and 14 of an event's state rather than by the Mode_switch
    // modifier: so a client that reads characters as a core client does
    // must not call it. False, keeping the core rows' groups, when the
    // server has no XKB.
    bool loadGroups(xcb_connection_t *connection);
    bool isEmpty() const { return !m_symbols; }
    // Whether the core keyboard and modifier mappings are those of another
    // snapshot: every key's first eight columns (four groups, two levels)
    // and the keys on every modifier.
    bool sameCoreMapping(const Keymap &other) const;

    // The number of layout groups (1 to 4).
    int groupCount() const { return m_groups; }
    // The key that carries the keysym unshifted in a group; where that
    // group has none (a layout without Latin letters), the one of the first
    // group that has such a key; failing that, any key that has the keysym
    // anywhere in its row. 0 when no key has it.
    xcb_keycode_t keycode(xcb_keysym_t keysym, int group) const;
    // The same in the first group.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const { return keycode(keysym, 0); }
    // The keysym in a column of a key's row: 0 unshifted and 1 shifted in
    // the first group, 2 and 3 in the second.
    xcb_keysym_t keysym(xcb_keycode_t keycode, int column) const;
    // The keysym an application reads from a key event: the event state's
    // group (bits 13 and 14) and Shift pick the column.
    xcb_keysym_t keysymForState(xcb_keycode_t keycode, std::uint16_t state) const;
    // A key with no keysym at all; 0 when every key has one.
    xcb_keycode_t unusedKeycode() const;

    // The keys the modifier mapping puts on a modifier.
    std::vector<xcb_keycode_t> modifierKeys(Modifier modifier) const;
    // The bit of the modifier that a keysym's key sets; 0 when none does.
    std::uint16_t modifierMask(xcb_keysym_t keysym) const;

private:
    // The key that has the keysym unshifted in the group; 0 when none.
    xcb_keycode_t unshiftedIn(xcb_keysym_t keysym, int group) const;
    void readCoreGroups();

    xcb_keycode_t m_min = 0;
    xcb_keycode_t m_max = 0;
    struct FreeSymbols
    {
        void operator()(xcb_key_symbols_t *symbols) const;
    };
    std::unique_ptr<xcb_key_symbols_t, FreeSymbols> m_symbols;
    int m_keysPerModifier = 0;
    std::vector<xcb_keycode_t> m_modifierKeys;
    std::uint16_t m_modeSwitchMask = 0;
    // Each key's unshifted keysym per group: m_groups rows of the keys from
    // m_min to m_max.
    int m_groups = 0;
    std::vector<xcb_keysym_t> m_unshifted;
};

} // namespace x11
