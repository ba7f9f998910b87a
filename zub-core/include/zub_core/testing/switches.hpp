#pragma once

// Switches for test runs: ZUB_TEST_FAST or ZUB_REDUCE_MOTION set to exactly
// "1" forces reduced motion (fast animations) for the whole process.

namespace zub_core::testing {

// Read from the environment once per process; later changes have no effect.
bool forced_reduce_motion();

// Forced, or else the calling thread's reduce-motion flag as the platform last reported it.
bool fast_animations();

// Answers the calling thread's reduce-motion flag. Until the motion service
// installs its reader, the flag reads false.
using ReduceMotionFlag = bool (*)();
void install_reduce_motion_flag(ReduceMotionFlag flag);

} // namespace zub_core::testing
