// Which sanitizer this unit is built under, as one set of macros: gcc names
// them itself, clang answers through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define PLIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLIX_THREAD_SANITIZER 1
#endif
#endif

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define PLIX_MEMORY_SANITIZER 1
#endif
#endif
