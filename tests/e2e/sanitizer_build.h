#pragma once
// Whether this is the sanitizer build (address sanitizer on). There the
// launcher runs ten to thirty times slower, and the end-to-end tests that the
// optimised builds already run at full length run a shorter form: every code
// path still runs under the sanitizers, on fewer frames.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif
