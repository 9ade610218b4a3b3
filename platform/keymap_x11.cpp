#include "keymap_x11.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace x11 {

namespace {

template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Context = std::unique_ptr<xkb_context, Deleter<xkb_context, xkb_context_unref>>;
using XkbKeymap = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap, xkb_keymap_unref>>;
using State = std::unique_ptr<xkb_state, Deleter<xkb_state, xkb_state_unref>>;

} // namespace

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
    readCoreGroups();
    m_modeSwitchMask = modifierMask(XK_Mode_switch);
    return true;
}

bool Keymap::sameCoreMapping(const Keymap &other) const
{
    if (isEmpty() || other.isEmpty() || m_min != other.m_min || m_max != other.m_max
        || m_keysPerModifier != other.m_keysPerModifier || m_modifierKeys != other.m_modifierKeys)
        return false;
    for (int code = m_min; code <= m_max; ++code)
        for (int column = 0; column < 8; ++column)
            if (keysym(xcb_keycode_t(code), column) != other.keysym(xcb_keycode_t(code), column))
                return false;
    return true;
}

void Keymap::readCoreGroups()
{
    // A core row holds the first group in columns 0 and 1 and the second in
    // 2 and 3; a row without the latter has its first group in both.
    const int keys = m_max - m_min + 1;
    m_groups = 1;
    m_unshifted.assign(std::size_t(2 * keys), XCB_NO_SYMBOL);
    for (int i = 0; i < keys; ++i) {
        const auto code = xcb_keycode_t(m_min + i);
        const xcb_keysym_t first[2] = {keysym(code, 0), keysym(code, 1)};
        const xcb_keysym_t second[2] = {keysym(code, 2), keysym(code, 3)};
        const bool hasSecond = second[0] != XCB_NO_SYMBOL || second[1] != XCB_NO_SYMBOL;
        if (hasSecond && (second[0] != first[0] || second[1] != first[1]))
            m_groups = 2;
        m_unshifted[std::size_t(i)] = first[0];
        m_unshifted[std::size_t(keys + i)] = hasSecond ? second[0] : first[0];
    }
    m_unshifted.resize(std::size_t(m_groups * keys));
}

bool Keymap::loadGroups(xcb_connection_t *connection)
{
    if (isEmpty() || xcb_connection_has_error(connection)
        || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return false;
    const Context context(xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!context)
        return false;
    const XkbKeymap keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    const State state(keymap ? xkb_state_new(keymap.get()) : nullptr);
    if (!state)
        return false;
    const int groups = int(xkb_keymap_num_layouts(keymap.get()));
    if (groups < 1)
        return false;
    const int keys = m_max - m_min + 1;
    m_groups = groups;
    m_unshifted.assign(std::size_t(groups * keys), XCB_NO_SYMBOL);
    for (int group = 0; group < groups; ++group) {
        // A key with fewer groups than the keymap maps the others onto its
        // own (wrapped, clamped or redirected): the state knows which.
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, xkb_layout_index_t(group));
        for (int i = 0; i < keys; ++i) {
            const xkb_keycode_t code = xkb_keycode_t(m_min + i);
            const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), code);
            const xkb_keysym_t *syms = nullptr;
            if (layout != XKB_LAYOUT_INVALID
                && xkb_keymap_key_get_syms_by_level(keymap.get(), code, layout, 0, &syms) > 0)
                m_unshifted[std::size_t(group * keys + i)] = syms[0];
        }
    }
    return true;
}

xcb_keycode_t Keymap::unshiftedIn(xcb_keysym_t keysym, int group) const
{
    const int keys = m_max - m_min + 1;
    const xcb_keysym_t *row = m_unshifted.data() + std::size_t(group * keys);
    for (int i = 0; i < keys; ++i)
        if (row[i] == keysym)
            return xcb_keycode_t(m_min + i);
    return 0;
}

xcb_keycode_t Keymap::keycode(xcb_keysym_t keysym, int group) const
{
    if (!m_symbols || keysym == XCB_NO_SYMBOL || m_groups < 1)
        return 0;
    // A group out of range wraps, as XKB's own groups do.
    if (xcb_keycode_t code = unshiftedIn(keysym, ((group % m_groups) + m_groups) % m_groups))
        return code;
    for (int other = 0; other < m_groups; ++other)
        if (xcb_keycode_t code = unshiftedIn(keysym, other))
            return code;
    // Keys such as Mode_switch or a keypad digit that no row has unshifted.
    // The library lists the keys that have the keysym in key-code order,
    // whatever the column, which is why the groups are searched first.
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
