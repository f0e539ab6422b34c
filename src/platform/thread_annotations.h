/*
 * Each macro wraps one Clang thread-safety attribute in QUARNEL_THREAD_ANNOTATION, so a
 * declaration states its lock rules once and still compiles everywhere.
 */
#pragma once

// Clang's thread-safety attributes, so that the compiler holds the code to its lock rules
// (-Wthread-safety). Other compilers see nothing.

#if defined(__clang__)
#define QUARNEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
// The empty expansion drops every annotation on other compilers, leaving plain declarations.
#define QUARNEL_THREAD_ANNOTATION(x)
#endif

#define QUARNEL_CAPABILITY(x) QUARNEL_THREAD_ANNOTATION(capability(x))
// For guard types that take a lock on construction and release it on destruction: the analysis
// ties the held lock to the guard's scope.
#define QUARNEL_SCOPED_CAPABILITY QUARNEL_THREAD_ANNOTATION(scoped_lockable)
#define QUARNEL_GUARDED_BY(x) QUARNEL_THREAD_ANNOTATION(guarded_by(x))
#define QUARNEL_PT_GUARDED_BY(x) QUARNEL_THREAD_ANNOTATION(pt_guarded_by(x))
#define QUARNEL_REQUIRES(...) QUARNEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QUARNEL_ACQUIRE(...) QUARNEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QUARNEL_RELEASE(...) QUARNEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QUARNEL_EXCLUDES(...) QUARNEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QUARNEL_RETURN_CAPABILITY(x) QUARNEL_THREAD_ANNOTATION(lock_returned(x))
#define QUARNEL_NO_THREAD_SAFETY_ANALYSIS QUARNEL_THREAD_ANNOTATION(no_thread_safety_analysis)
