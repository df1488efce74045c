# Runs right after project(zelta) in a MinGW-w64 cross-build (see mingw-w64-common.cmake): gives
# find_package() the target's GoogleTest and nlohmann-json, and lets CTest run the tests under Wine.

# GoogleTest, built from the sources Debian ships in /usr/src/googletest.
if(NOT DEFINED ZELTA_TESTS OR ZELTA_TESTS)
  set(ZELTA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${ZELTA_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${ZELTA_GOOGLETEST_SOURCE_DIR} "
                        "(Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZELTA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  # POSIX regular expressions as on Linux (see mingw-w64-regex/regex.h); every user of GoogleTest's
  # headers must agree on this, so it travels with the gtest target.
  target_compile_definitions(gtest PUBLIC GTEST_HAS_POSIX_RE=1)
  target_include_directories(gtest SYSTEM PUBLIC ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-regex)
  foreach(_zelta_gtest_target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_zelta_gtest_target})
      add_library(GTest::${_zelta_gtest_target} ALIAS ${_zelta_gtest_target})
    endif()
  endforeach()
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
       "# GoogleTest is part of this build (see cmake/toolchains/mingw-w64-project.cmake).\n")
endif()

# Header-only libraries serve the target as the host has them. Only each one's own folder goes on
# the include path, never the host's /usr/include with its C library.
function(zelta_host_header_package package target folder)
  string(TOUPPER ${package} _upper)
  string(TOLOWER ${package} _lower)
  find_path(ZELTA_HOST_${_upper}_INCLUDE_DIR ${folder} PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ZELTA_HOST_${_upper}_INCLUDE_DIR)
    return()  # find_package() then says what is missing
  endif()
  set(include ${CMAKE_BINARY_DIR}/_deps/${package}/include)
  file(MAKE_DIRECTORY ${include})
  if(NOT EXISTS ${include}/${folder})
    file(CREATE_LINK ${ZELTA_HOST_${_upper}_INCLUDE_DIR}/${folder} ${include}/${folder} SYMBOLIC)
  endif()
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${_lower}-config.cmake
"if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${include}\")
endif()
")
  find_file(ZELTA_HOST_${_upper}_VERSION_FILE ${package}ConfigVersion.cmake
            PATHS /usr/share/cmake/${package} /usr/lib/cmake/${package}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(ZELTA_HOST_${_upper}_VERSION_FILE)
    file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${_lower}-config-version.cmake
         "include(\"${ZELTA_HOST_${_upper}_VERSION_FILE}\")\n")
  endif()
endfunction()
zelta_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)
zelta_host_header_package(CLI11 CLI11::CLI11 CLI)

# Tests run under Wine (see wine-run.sh), in the build folder's own prefix: a 32-bit Windows for the
# 32-bit build. They are listed when CTest runs, not while building, so a build needs no Wine.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ZELTA_WINEARCH win32)
  find_program(ZELTA_WINE_LOADER NAMES wine)
else()
  set(ZELTA_WINEARCH win64)
  # The 64-bit loader itself (Debian keeps it in /usr/lib/wine): where 32-bit Wine is installed,
  # `wine` starts the 32-bit one, which hands a 64-bit program over, and now and then fails to.
  find_program(ZELTA_WINE_LOADER NAMES wine64 wine HINTS /usr/lib/wine)
endif()
find_program(ZELTA_WINESERVER NAMES wineserver)
if(ZELTA_WINE_LOADER AND ZELTA_WINESERVER)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env ZELTA_WINE=${ZELTA_WINE_LOADER} ZELTA_WINESERVER=${ZELTA_WINESERVER}
      ZELTA_WINEARCH=${ZELTA_WINEARCH}
      sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Every target below a directory, its subdirectories' included.
function(zelta_mingw_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    zelta_mingw_targets(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Added once every target exists: the test programs get setenv()/unsetenv() (see
# mingw-w64-posix-env.h), and every program tells wine-run.sh that it started (wine-started.c).
function(zelta_mingw_test_build)
  zelta_mingw_targets(${CMAKE_SOURCE_DIR}/tests test_targets)
  foreach(target ${test_targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "EXECUTABLE|LIBRARY" AND NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${ZELTA_MINGW_TOOLCHAIN_DIR}/mingw-w64-posix-env.h>")
    endif()
  endforeach()
  zelta_mingw_targets(${CMAKE_SOURCE_DIR} all_targets)
  foreach(target ${all_targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${ZELTA_MINGW_TOOLCHAIN_DIR}/wine-started.c)
    endif()
  endforeach()
endfunction()
set(ZELTA_MINGW_TOOLCHAIN_DIR ${CMAKE_CURRENT_LIST_DIR})
if(NOT DEFINED ZELTA_TESTS OR ZELTA_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zelta_mingw_test_build)
endif()
