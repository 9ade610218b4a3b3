#include "skilltable.h"

#include "keyinput.h"

const Skill skills[SkillCount] = {
    {'D', "混沌陨石", "skillD.png", 500, {'E', 'E', 'W'}, false, false, "WWW D", {"WWW D", "EEE D", "D"}},
    {'X', "强袭飓风", "skillX.png", 350, {'W', 'W', 'Q'}, false, false, "WWW X", {"WWW X", "EEE X", "X"}},
    {'C', "电磁脉冲", "skillC.png", 250, {'W', 'W', 'W'}, false, false, "WWW C", {"WWW C", "EEE C", "C"}},
    {'Y', "急速冷却", "skillY.png", 100, {'Q', 'Q', 'Q'}, false, false, "WWW Y", {"WWW Y", "EEE Y", "Y"}},
    {'T', "炎阳冲击", "skillT.png", 400, {'E', 'E', 'E'}, false, false, "WWW T", {"WWW T", "EEE T", "T"}},
    {'F', "熔炉精灵", "skillF.png", 450, {'E', 'E', 'Q'}, false, false, "WWW F", {"WWW F", "EEE F", "F"}},
    {'B', "超震声波", "skillB.png", 550, {'Q', 'W', 'E'}, false, false, "WWW B", {"WWW B", "EEE B", "B"}},
    {'Z', "灵动迅捷", "skillZ.png", 300, {'W', 'W', 'E'}, false, false, "WWW Z", {"WWW Z", "EEE Z", "Z"}},
    // G types nothing after its extra keys; its first label keeps a trailing blank.
    {'G', "寒冰之墙", "skillG.png", 150, {'Q', 'Q', 'E'}, false, true, "WWW ", {"WWW", "EEE", "无"}},
    {'V', "幽灵漫步", "skillV.png", 200, {'Q', 'Q', 'W'}, true, false, "WWW V", {"WWW V", "WWW V", "WWW V"}},
};

const char rowOrder[SkillCount + 1] = "YGVCZXTFDB";
const char extraLabelOrder[SkillCount + 1] = "YZCDTVFGXB";

const Skill *findSkill(char letter)
{
    for (const Skill &s : skills)
        if (s.letter == letter)
            return &s;
    return nullptr;
}

namespace {

// One key event; the scan code is looked up anew for every stroke, so a
// layout change between strokes is honoured.
void stroke(keyinput::Backend &backend, unsigned char vk, bool release)
{
    const auto scan = static_cast<std::uint8_t>(backend.mapVirtualKey(vk, keyinput::MapVkToVsc) & 0xFF);
    backend.keybdEvent(vk, scan, release ? keyinput::KeyEventKeyUp : 0, 0);
}

void tap(keyinput::Backend &backend, char letter)
{
    // Letter keys' virtual-key codes are their upper-case ASCII codes.
    const auto vk = static_cast<unsigned char>(letter);
    stroke(backend, vk, false);
    stroke(backend, vk, true);
}

} // namespace

void playSkill(const Skill &skill, int buildType, keyinput::Backend &backend)
{
    // The player still holds Ctrl from the hotkey: let go of it first, or the
    // game would see Ctrl+letter instead of letters.
    stroke(backend, keyinput::VkControl, true);
    for (char key : skill.keys)
        tap(backend, key);
    tap(backend, 'R');

    char extra = 0;
    if (skill.alwaysW || buildType == 0)
        extra = 'W';
    else if (buildType == 1)
        extra = 'E';
    if (extra)
        for (int i = 0; i < 3; ++i)
            tap(backend, extra);

    backend.flush();
    if (skill.endsAfterExtraKeys)
        return;

    // The game needs the combo's keys to land before the skill key.
    backend.sleep(200);
    tap(backend, skill.letter);
    backend.flush();
}
