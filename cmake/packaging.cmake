# What the packages hold beyond the programs, and the Debian package itself (cpack -G DEB). The
# Windows zip and installer are put together by scripts/package.sh from this build's install tree.

if(WIN32)
  # Beside the programs, under names that Windows opens.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME LICENSE.txt)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME README.txt)
  # The installer script reads the version from here, so that it is set in one place.
  file(WRITE ${CMAKE_BINARY_DIR}/zelta-version.nsh "!define ZELTA_VERSION \"${PROJECT_VERSION}\"\n")
  return()
endif()

set(_pkg ${CMAKE_BINARY_DIR}/packaging)
set(_src ${PROJECT_SOURCE_DIR}/packaging/linux)
set(_id org.zelta.Zelta)

# The helper's group and capability are set up by the maintainer scripts only when it is built.
if(TARGET zelta-rawio-helper)
  set(ZELTA_PACKAGE_HELPER ${ZELTA_RAWIO_HELPER_PATH})
else()
  set(ZELTA_PACKAGE_HELPER "")
endif()

configure_file(${_src}/zelta.1.in ${_pkg}/zelta.1 @ONLY)
configure_file(${_src}/zelta-cli.1.in ${_pkg}/zelta-cli.1 @ONLY)
configure_file(${_src}/changelog.in ${_pkg}/changelog.Debian @ONLY)
configure_file(${_src}/postrm.in ${_pkg}/postrm COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
block()
  set(ZELTA_RAWIO_HELPER_PATH ${ZELTA_PACKAGE_HELPER})
  configure_file(${_src}/postinst.in ${_pkg}/postinst @ONLY FILE_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endblock()

# Compressed without names or times, so that the package is the same from one build to the next.
set(_gzipped)
foreach(file zelta.1 zelta-cli.1 changelog.Debian)
  add_custom_command(OUTPUT ${_pkg}/${file}.gz
    COMMAND gzip -9nc ${_pkg}/${file} > ${_pkg}/${file}.gz
    DEPENDS ${_pkg}/${file} VERBATIM)
  list(APPEND _gzipped ${_pkg}/${file}.gz)
endforeach()

# The icon theme's PNG sizes, drawn from the one SVG.
find_program(ZELTA_RSVG_CONVERT rsvg-convert REQUIRED)
set(_svg ${PROJECT_SOURCE_DIR}/src/views/qt/desktop/${_id}.svg)
set(_icons)
foreach(size 16 24 32 48 64 128 256)
  set(_png ${_pkg}/icons/${size}x${size}/${_id}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg}/icons/${size}x${size}
    COMMAND ${ZELTA_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${_svg}
    DEPENDS ${_svg} VERBATIM)
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(zelta-package-files ALL DEPENDS ${_gzipped} ${_icons})

install(FILES ${_pkg}/zelta.1.gz ${_pkg}/zelta-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_src}/zelta-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME zelta-cli)
install(FILES ${_src}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zelta)
install(FILES ${_src}/copyright ${_pkg}/changelog.Debian.gz README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# zelta-cli's guide with the JSON Schema of its output, and the two guides it links to.
install(FILES docs/cli.md docs/run.schema.json docs/linux.md docs/scenarios.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelta)
set(CPACK_PACKAGE_VENDOR "The ZELTA developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-test tool for CD/DVD drives")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "ZELTA makes a CD/DVD drive run its built-in self-test item by item (Laser,"
  "Memory, Controller, Flash, Tray Out, Tray In, Spindle Motor) and shows a"
  "green or red lamp for each, with an optional log file of the results."
  ""
  "The package holds the window zelta, the terminal program zelta-cli for"
  "scripts and production lines, and a small helper that lets the members of"
  "one group send a drive its self-test commands. A built-in simulated PC"
  "lets anyone try it without the hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The ZELTA developers <zelta@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZELTA_PACKAGE_HELPER)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin")
endif()
if(ZELTA_GUI)
  # The window's stand-in for Tahoma, DejaVu Sans Condensed (src/views/qt/theme.cpp).
  list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra")
  list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg}/postinst ${_pkg}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
