#include "keymap_x11.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace x11 {

void Keymap::FreeSymbols::operator()(xcb_key_symbols_t *symbols) const
{
    xcb_key_symbols_free(symbols);
}

Keymap::Keymap() = default;
Keymap::~Keymap() = default;
Keymap::Keymap(Keymap &&) noexcept = default;
Keymap &Keymap::operator=(Keymap &&) noexcept = default;

bool Keymap::load(xcb_connection_t *connection)
{
    *this = Keymap();
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The library asks for the keyboard mapping as it is made; the modifier
    // mapping goes out with it, so both answers come in one round trip.
    std::unique_ptr<xcb_key_symbols_t, FreeSymbols> symbols(xcb_key_symbols_alloc(connection));
    const xcb_get_modifier_mapping_cookie_t modifiers = xcb_get_modifier_mapping(connection);
    if (!symbols) {
        std::free(xcb_get_modifier_mapping_reply(connection, modifiers, nullptr));
        return false;
    }
    // Fetched now rather than at the first look-up, which must not wait.
    xcb_key_symbols_get_keysym(symbols.get(), setup->min_keycode, 0);

    xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(connection, modifiers, nullptr);
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        m_keysPerModifier = reply->keycodes_per_modifier;
        m_modifierKeys.assign(codes, codes + xcb_get_modifier_mapping_keycodes_length(reply));
        std::free(reply);
    }
    m_min = setup->min_keycode;
    m_max = setup->max_keycode;
    m_symbols = std::move(symbols);
    // Read once here: keysymForState needs it for every event it is given.
    m_modeSwitchMask = modifierMask(XK_Mode_switch);
    return true;
}

xcb_keycode_t Keymap::keycode(xcb_keysym_t keysym) const
{
    if (!m_symbols || keysym == XCB_NO_SYMBOL)
        return 0;
    // The library lists the keys column by column, so the first is the one
    // that has the keysym furthest to the left of its row.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols.get(), keysym);
    const xcb_keycode_t first = codes ? codes[0] : 0;
    std::free(codes);
    return first;
}

xcb_keysym_t Keymap::keysym(xcb_keycode_t keycode, int column) const
{
    if (!m_symbols || keycode < m_min || keycode > m_max)
        return XCB_NO_SYMBOL;
    return xcb_key_symbols_get_keysym(m_symbols.get(), keycode, column);
}

xcb_keysym_t Keymap::keysymForState(xcb_keycode_t keycode, std::uint16_t state) const
{
    // A client that uses XKB finds the group in bits 13 and 14; the server
    // tells others the second group by the modifier that Mode_switch sets.
    int group = (state >> 13) & 3;
    if (group == 0 && m_modeSwitchMask && (state & m_modeSwitchMask))
        group = 1;
    const int shifted = (state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
    // The core rows hold two groups; further groups read as the first.
    const int column = (group == 1 ? 2 : 0) + shifted;
    return keysym(keycode, column);
}

xcb_keycode_t Keymap::unusedKeycode() const
{
    for (int code = m_max; m_symbols && code >= m_min; --code) {
        bool empty = true;
        for (int column = 0; column < 4 && empty; ++column)
            empty = keysym(xcb_keycode_t(code), column) == XCB_NO_SYMBOL;
        if (empty)
            return xcb_keycode_t(code);
    }
    return 0;
}

std::vector<xcb_keycode_t> Keymap::modifierKeys(Modifier modifier) const
{
    std::vector<xcb_keycode_t> keys;
    for (int i = 0; i < m_keysPerModifier; ++i) {
        const std::size_t at = std::size_t(modifier * m_keysPerModifier + i);
        if (at < m_modifierKeys.size() && m_modifierKeys[at])
            keys.push_back(m_modifierKeys[at]);
    }
    return keys;
}

std::uint16_t Keymap::modifierMask(xcb_keysym_t keysym) const
{
    const xcb_keycode_t wanted = keycode(keysym);
    if (!wanted)
        return 0;
    for (int modifier = ShiftIndex; modifier <= Mod5Index; ++modifier)
        for (xcb_keycode_t key : modifierKeys(Modifier(modifier)))
            if (key == wanted)
                return std::uint16_t(1u << modifier);
    return 0;
}

} // namespace x11
