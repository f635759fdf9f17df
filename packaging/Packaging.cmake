# `cpack -G DEB` in a build folder makes the Debian package of the window, tavenmori-cli and quorvel-emu,
# with what the install rules of app/, cli/ and emulator/ put in place (manual pages, desktop entry, icon,
# metainfo, file type, bash completion), and the copyright file and changelog Debian asks for.

# The changelog's newest entry names the package's version; the package test holds them together.
tavenmori_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME tavenmori)
set(CPACK_PACKAGE_VENDOR "Tavenmori maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# One control-file line per line here, as dpkg wants long descriptions wrapped.
set(CPACK_PACKAGE_DESCRIPTION "Tavenmori reads Shift_JIS timetable files (*.TBL), packs them into one
byte image and uploads it to a Quorvel handheld device through its device
link. The package holds the window (tavenmori), the command-line companion
(tavenmori-cli) and the link server with an emulated device (quorvel-emu).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# RelWithDebInfo builds carry debug sections that an installed program has no use for.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME tavenmori)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Tavenmori maintainers <maintainers@users.noreply.c-seed-55c043cb.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(TAVENMORI_DPKG dpkg)
if(TAVENMORI_DPKG)
    execute_process(COMMAND ${TAVENMORI_DPKG} --print-architecture
        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# The linked libraries come from dpkg-shlibdeps (dpkg-dev); among them libqt6gui6, which on Debian 12
# holds the xcb platform plugin the window opens with. Beyond them the window needs its Japanese font,
# and the SVG icon engine of libqt6svg6 and the hicolor theme to find and draw its icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, libqt6svg6 (>= 6.4), hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# For `cpack --config CPackSourceConfig.cmake`: the sources without build folders or version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/")

include(CPack)
