# Shared by scripts/test.sh and .ci/run (sourced, not run).
#
# ORVO_JOBS        compile jobs: one per processor
# ORVO_TEST_JOBS   tests at once: one per processor
# ORVO_CACHE_ARGS  CMake arguments that put ccache before the compiler when
#                  the machine has it (ORVO_NO_CCACHE=1 leaves it out); the
#                  scripts must fit in their time without it

ORVO_JOBS=${ORVO_JOBS:-$(nproc)}
ORVO_TEST_JOBS=${ORVO_TEST_JOBS:-$(nproc)}
ORVO_CACHE_ARGS=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
if [ "${ORVO_NO_CCACHE:-0}" != 1 ] && command -v ccache >/dev/null 2>&1; then
  ORVO_CACHE_ARGS=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
