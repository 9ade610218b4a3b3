// The ten skills: one table that the rows, the labels, the macros and the
// hotkeys all read. Free of Qt so the macros can run on any backend.
#pragma once

#include <cstddef>

namespace keyinput { class Backend; }

struct Skill
{
    char letter;               // hotkey Ctrl+letter, final key, slot velk<letter>
    const char *name;          // UTF-8
    const char *iconFile;      // in the resource root
    int rowY;                  // top of the skill's row in the window
    char keys[3];              // typed before R, from Q, W and E
    bool alwaysW;              // extra keys W W W whatever the build (V)
    bool endsAfterExtraKeys;   // no pause and no final key (G)
    const char *initialLabel;  // extra-key label as the window is built
    const char *labels[3];     // extra-key label per build type
};

constexpr std::size_t SkillCount = 10;

// In hotkey registration order: D, X, C, Y, T, F, B, Z, G, V.
extern const Skill skills[SkillCount];

// Rows from the top of the window to the bottom.
extern const char rowOrder[SkillCount + 1];         // "YGVCZXTFDB"
// Order in which the extra-key labels are created.
extern const char extraLabelOrder[SkillCount + 1];  // "YZCDTVFGXB"

// The skill of a letter; nullptr for a letter that is no skill.
const Skill *findSkill(char letter);

// Types the skill's key sequence for the build type into the backend:
// Ctrl up, the three keys and R, the build's extra keys, a 200 ms pause and
// the skill's own letter. Runs to its end on the calling thread.
void playSkill(const Skill &skill, int buildType, keyinput::Backend &backend);
