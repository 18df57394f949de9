// list_picture.h -- a display list drawn as a player would see it: first walked by the recording
// driver, which fails the test on every command it finds faulty, then drawn by the software driver.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/record/record.h"
#include "drivers/soft/softdriver.h"
#include "drivers/soft/softraster.h"
#include "render/displaylist.h"

// The commands that emit() puts into a fresh display list of room commands, from a reset render
// state (no DL_END at the end).
template <class Emit>
std::vector<DisplayListCommand> EmittedCommands(Emit emit, size_t room = 4096)
{
    std::vector<DisplayListCommand> list(room);
    DisplayListOpen(list.data(), static_cast<int32_t>(room));
    ResetRenderState();
    emit();
    list.resize(static_cast<size_t>(DisplayListPosition() - list.data()));
    DisplayListClose();
    return list;
}

// The list must end with DL_END. Returns the software driver's picture.
inline std::vector<uint32_t> CheckedListPicture(std::vector<DisplayListCommand>& list)
{
    RecordReset();
    // The list, and the 32-bit address space its matrices, vertices and sub-lists lie in.
    RecordAddArena(list.data(), list.size() * sizeof(DisplayListCommand));
    RecordAddArena(reinterpret_cast<void*>(uintptr_t{0x1000}), size_t{0xFFFFF000u});
    RecordProcessDisplayList(&list[0].w0);
    for (const DlFaultRecord& f : RecordState().faults)
        ADD_FAILURE() << "command " << f.index << " opcode " << int{f.opcode} << ": " << DlFaultName(f.reason);
    SoftReset();
    SoftBeginScene(0);
    SoftProcessDisplayList(&list[0].w0);
    std::vector<uint32_t> image(SOFT_PIXELS);
    SoftCopyImage(image.data());
    return image;
}
