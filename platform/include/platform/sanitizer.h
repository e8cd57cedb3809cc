// sanitizer.h - hand-overs between threads that happen inside libraries built without
// ThreadSanitizer (Qt's event queues), told to it where our code starts and ends them.
//
//   HandOverRelease(token)   everything this thread did so far is visible to whoever acquires
//   HandOverAcquire(token)   ... from here on
//
// Both do nothing outside a ThreadSanitizer build.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define PLATFORM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLATFORM_TSAN 1
#endif
#endif

#ifdef PLATFORM_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

inline void HandOverRelease([[maybe_unused]] const void* token) {
#ifdef PLATFORM_TSAN
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void HandOverAcquire([[maybe_unused]] const void* token) {
#ifdef PLATFORM_TSAN
  __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace platform
