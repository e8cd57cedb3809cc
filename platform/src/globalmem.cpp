// globalmem.cpp - movable memory handles with lock counts.
//
//   GlobalAlloc / GlobalLock / GlobalUnlock / GlobalSize / GlobalReAlloc / GlobalFree
//
// Live handles are kept in a registry, so a null, stray or already freed handle is refused
// instead of being followed.
#include "platform/globalmem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

namespace platform {

// Hands out memory through handles that stay the same while the bytes behind them may move. A
// handle is the block's address, and its data is a separate allocation that GlobalReAlloc can
// swap. Calls that take a handle look it up in one mutex-guarded registry before following it.
// GlobalLock and GlobalUnlock keep the count that decides whether the data may move.
struct GlobalBlock {
  size_t size = 0;
  int locks = 0;
  std::unique_ptr<uint8_t[]> data;
};

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_set<GlobalBlock*> live;
};

Registry& Blocks() {
  static Registry registry;
  return registry;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t size) {
  if (size > kGlobalMemMax) return nullptr;
  auto block = std::unique_ptr<GlobalBlock>(new (std::nothrow) GlobalBlock);
  if (!block) return nullptr;
  // A zero-size block still gets one byte, so GlobalLock has an address to return while GlobalSize
  // reports 0.
  block->data.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
  if (!block->data) return nullptr;
  block->size = size;
  if (flags & kGmemZeroInit) std::memset(block->data.get(), 0, size == 0 ? 1 : size);
  Registry& registry = Blocks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.live.insert(block.get());
  // Ownership is given up after the insert, so the block is freed if the insert throws.
  return block.release();
}

void* GlobalLock(HGLOBAL handle) {
  Registry& registry = Blocks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!handle || !registry.live.count(handle)) return nullptr;
  ++handle->locks;
  return handle->data.get();
}

// True means locks remain: after two locks the first unlock gives true and the second false. A
// refused or unlocked handle also gives false.
bool GlobalUnlock(HGLOBAL handle) {
  Registry& registry = Blocks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!handle || !registry.live.count(handle) || handle->locks == 0) return false;
  --handle->locks;
  return handle->locks > 0;
}

size_t GlobalSize(HGLOBAL handle) {
  Registry& registry = Blocks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!handle || !registry.live.count(handle)) return 0;
  return handle->size;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t size, uint32_t flags) {
  if (size > kGlobalMemMax) return nullptr;
  Registry& registry = Blocks();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Moving a locked block would leave pointers from GlobalLock dangling.
  if (!handle || !registry.live.count(handle) || handle->locks != 0) return nullptr;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
  if (!data) return nullptr;
  const size_t kept = std::min(size, handle->size);
  std::memcpy(data.get(), handle->data.get(), kept);
  // Growing 10 bytes to 16 copies 10 and fills the last 6; shrinking copies just the new size.
  if (size > kept) {
    if (flags & kGmemZeroInit) std::memset(data.get() + kept, 0, size - kept);
    else std::memset(data.get() + kept, 0xCD, size - kept);
  }
  handle->data = std::move(data);
  handle->size = size;
  return handle;
}

// Null means success, and a refused handle comes back unchanged. Erasing under the mutex lets one
// of two competing frees reach the delete.
HGLOBAL GlobalFree(HGLOBAL handle) {
  if (!handle) return nullptr;
  Registry& registry = Blocks();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.live.erase(handle) == 0) return handle;
  }
  delete handle;
  return nullptr;
}

}  // namespace platform
