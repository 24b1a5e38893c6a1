// The style of this build's death tests. Natively "threadsafe": the statement
// runs in a freshly started copy of the test executable. Under qemu-user (a
// cross build) that start would exec the ARM executable without the emulator
// and fail (Exec format error), so the statement runs in a forked copy of the
// test's process instead ("fast"); CTest runs each test in a process of its
// own, so that copy has run no other test either.
#pragma once

namespace epd_test {

#ifdef EPD_CROSS_EMULATED
inline constexpr const char* kDeathTestStyle = "fast";
#else
inline constexpr const char* kDeathTestStyle = "threadsafe";
#endif

}  // namespace epd_test
