#include "sequences.h"

#include <X11/keysym.h>

#include <string>

namespace xclient {

const SkillKeys skillKeys[10] = {
    {'D', "eew", true}, {'X', "wwq", true}, {'C', "www", true}, {'Y', "qqq", true},
    {'T', "eee", true}, {'F', "eeq", true}, {'B', "qwe", true}, {'Z', "wwe", true},
    {'G', "qqe", false}, {'V', "qqw", true},
};

const SkillKeys *skillKeysOf(char letter)
{
    for (const SkillKeys &s : skillKeys)
        if (s.letter == letter)
            return &s;
    return nullptr;
}

xcb_keycode_t letterKeycode(const Display &display, char letter)
{
    const char lower = letter >= 'A' && letter <= 'Z' ? char(letter - 'A' + 'a') : letter;
    return display.keycode(xcb_keysym_t(lower));
}

std::vector<Stroke> expectedStrokes(const Display &display, char letter)
{
    std::vector<Stroke> out;
    const SkillKeys *skill = skillKeysOf(letter);
    if (!skill)
        return out;
    out.push_back({false, display.keycode(XK_Control_L)});
    std::string taps = std::string(skill->keys) + "rwww";
    if (skill->finalKey)
        taps += letter;
    for (char t : taps) {
        out.push_back({true, letterKeycode(display, t)});
        out.push_back({false, letterKeycode(display, t)});
    }
    return out;
}

bool hotkeysAnswer(Display &display, RecordingWindow &game, int tries, std::vector<Stroke> *got,
                   std::vector<Stroke> *expected)
{
    const xcb_keycode_t ctrl = display.keycode(XK_Control_L);
    *expected = {{true, ctrl}, {false, ctrl}};
    const std::vector<Stroke> sequence = expectedStrokes(display, 'G');
    expected->insert(expected->end(), sequence.begin() + 1, sequence.end());
    for (int attempt = 0; attempt < tries; ++attempt) {
        game.keysUntilQuiet(50, 2000);
        display.key(ctrl, true);
        display.tap(letterKeycode(display, 'G'));
        display.key(ctrl, false);
        display.flush();
        got->clear();
        for (const KeyEvent &e : game.keysUntilQuiet(100, 2000))
            got->push_back({e.press, e.keycode});
        if (*got == *expected)
            return true;
    }
    return false;
}

} // namespace xclient
