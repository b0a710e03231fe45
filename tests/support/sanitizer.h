// Whether the tests were built with AddressSanitizer or UndefinedBehaviorSanitizer
// (`make sanitize`) or ThreadSanitizer (`make tsan`). Their runtime takes the fatal signals over
// and reports a crash its own way, so a test of what a crash leaves behind skips itself there.
#pragma once

namespace test_support {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer) || \
    __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// ThreadSanitizer alone: its runtime starts a thread of its own in every process, so a child
// run under a thread limit ends before it reaches the code under test.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
#elif defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif

}  // namespace test_support
