# Cross-build for 32-bit Windows with Debian's mingw-w64 packages
# (g++-mingw-w64-i686, binutils-mingw-w64-i686, mingw-w64-tools):
#
#   cmake -S . -B build-win32 --toolchain cmake/i686-w64-mingw32.cmake && cmake --build build-win32 -j4
#
# The win32 thread model of the compiler is used (i686-w64-mingw32-g++-win32):
# it needs no winpthread DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QM_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QM_MINGW_PREFIX}-gcc-win32 ${QM_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QM_MINGW_PREFIX}-g++-win32 ${QM_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QM_MINGW_PREFIX}-windres)
find_program(QM_DLLTOOL NAMES ${QM_MINGW_PREFIX}-dlltool REQUIRED)
find_program(QM_OBJDUMP NAMES ${QM_MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
