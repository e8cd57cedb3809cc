// globalmem.h - movable memory handles, as the clipboard-era Windows calls hand them over.
//
//   GlobalAlloc   a block of size bytes (kGmemZeroInit clears it); null when size is absurd
//   GlobalLock    the block's address, counting locks; null for a null or freed handle
//   GlobalUnlock  one lock less; false when the count reaches zero (as Windows), or on error
//   GlobalSize    the block's size, 0 for a bad handle
//   GlobalReAlloc resizes an unlocked block in place of the same handle (new bytes zeroed with
//                 kGmemZeroInit); null, and the block kept, when it is locked or memory runs out
//   GlobalFree    releases the block; returns null on success, the handle when it failed
//
// Ownership: a function that receives a handle owns it and frees it; a function that returns
// one hands its ownership to the caller. The registry of live handles is one per process
// (libsuiteglobalmem.so), so a handle made by one library can be locked and freed by another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

constexpr uint32_t kGmemFixed = 0x0000;
constexpr uint32_t kGmemMoveable = 0x0002;
constexpr uint32_t kGmemZeroInit = 0x0040;
constexpr size_t kGlobalMemMax = size_t{1} << 32;

HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
void* GlobalLock(HGLOBAL handle);
bool GlobalUnlock(HGLOBAL handle);
size_t GlobalSize(HGLOBAL handle);
HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t size, uint32_t flags);
HGLOBAL GlobalFree(HGLOBAL handle);

}  // namespace platform
