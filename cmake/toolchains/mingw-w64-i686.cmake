# Cross-build for 32-bit Windows with Debian's MinGW-w64: the width the program was written for,
# so the record layout checks of the platform layer hold here to the byte.
set(ZELTA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
