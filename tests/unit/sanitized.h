// VOSTREL_SANITIZED is defined in a build under AddressSanitizer or ThreadSanitizer, whose
// runtimes replace C library functions and map memory of their own, which some tests cannot
// share with them.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOSTREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOSTREL_SANITIZED 1
#endif
#endif
