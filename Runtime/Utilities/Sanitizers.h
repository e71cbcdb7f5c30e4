#pragma once

// Which checker the code is built under. g++ defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__; clang answers only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLIM_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define ORLIM_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ORLIM_ADDRESS_SANITIZER)
#define ORLIM_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(ORLIM_THREAD_SANITIZER)
#define ORLIM_THREAD_SANITIZER 1
#endif
