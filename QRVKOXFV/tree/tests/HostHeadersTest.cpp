// A host includes the headers of several modules at once: the tree's drop target, the picture view,
// the item views' model and the shell's file lists. Each drop effect and key state has one
// definition for all of them (this file compiles only then), with the values the system passes.
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "QRVKOXFV/QRVKSFDrop.h"
#include "QRVKOXFV/tree/QRVKTVTreeBase.h"
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"
#include "controls/base/CQRVKOXShareViewModel.h"
#include "platform/win/ShellFileDrop.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(HostHeaders, TheDropEffectsAndKeyStatesAreOneDefinitionWithTheSystemsValues)
{
    static_assert(std::is_same_v<decltype(DROPEFFECT_MOVE), const int32_t>);
    static_assert(std::is_same_v<decltype(MK_CONTROL), const int32_t>);
    const struct
    {
        int32_t constant;
        uint32_t value;
    } effects[] = {
        {DROPEFFECT_NONE, SFDROPEFFECT_NONE},
        {DROPEFFECT_COPY, SFDROPEFFECT_COPY},
        {DROPEFFECT_MOVE, SFDROPEFFECT_MOVE},
        {DROPEFFECT_LINK, SFDROPEFFECT_LINK},
        {DROPEFFECT_SCROLL, SFDROPEFFECT_SCROLL},
        {MK_LBUTTON, 0x1},
        {MK_RBUTTON, 0x2},
        {MK_SHIFT, 0x4},
        {MK_CONTROL, 0x8},
        {MK_MBUTTON, 0x10},
        {MK_ALT, 0x20},
    };
    for (const auto& e : effects) {
        EXPECT_EQ(static_cast<uint32_t>(e.constant), e.value);
    }
    EXPECT_EQ(MfKeyState(Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier),
              static_cast<uint32_t>(MK_LBUTTON | MK_CONTROL | MK_ALT));
}
