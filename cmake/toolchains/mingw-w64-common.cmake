# The part both MinGW-w64 cross toolchains share; the including file sets ZELTA_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model, so that std::thread and std::mutex work.
set(CMAKE_C_COMPILER ${ZELTA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELTA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELTA_MINGW_TRIPLE}-windres)

# Libraries, headers and packages of the target only: the host's would be found otherwise (its Qt,
# its GTest) and do not link into a Windows program. Further Windows prefixes (Qt for Windows, say)
# can be given with -DCMAKE_FIND_ROOT_PATH=...
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZELTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libgcc, libstdc++, winpthread) linked in, so that the programs need no
# DLL from the toolchain, neither on Windows nor under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian ships GoogleTest as sources and nlohmann-json for the host only: provided for the target
# right after project(zelta).
set(CMAKE_PROJECT_zelta_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-project.cmake)
