// What the tool types, written out here rather than read from the tool's
// own table, so a wrong table is caught: for the stress test and the
// benchmark, which watch the tool from outside as key codes.
#pragma once

#include "recorder.h"

#include <utility>
#include <vector>

namespace xclient {

// A key event as (press, key code).
using Stroke = std::pair<bool, unsigned>;

// A skill with the default build ("冰雷Velk").
struct SkillKeys
{
    char letter;
    const char *keys; // the three keys before R
    bool finalKey;    // the skill's letter after the pause
};

extern const SkillKeys skillKeys[10];
const SkillKeys *skillKeysOf(char letter);

// The key code of a letter's key (upper or lower case).
xcb_keycode_t letterKeycode(const Display &display, char letter);

// The key events of one run of the skill as the game sees them: Ctrl up,
// the three keys, R, W W W, the letter.
std::vector<Stroke> expectedStrokes(const Display &display, char letter);

// Presses Ctrl+G (the shortest skill, no pause) until the tool answers with
// its whole sequence: proof that its hotkeys are taken. Ctrl and the letter
// are pressed and released in one write, so Ctrl is up again before the tool
// lets go of it: the server drops that release and the game sees our own
// Ctrl press and release, then the skill's taps. False, with what came last
// in *got, when no try of the given number brought exactly that.
bool hotkeysAnswer(Display &display, RecordingWindow &game, int tries, std::vector<Stroke> *got,
                   std::vector<Stroke> *expected);

} // namespace xclient
