# The version header, the install rules and the Debian packages (CPack DEB).
#   cmake --install build --strip       installs under CMAKE_INSTALL_PREFIX (and $DESTDIR)
#   cmake --build build --target package  the .deb in the build directory
include(GNUInstallDirs)

# ---- Version: the project version and the git revision, printed by --version.
set(SKYRELAY_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(skyrelay_version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${SKYRELAY_GENERATED_DIR}/skyrelay_version.h
          -P ${CMAKE_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${SKYRELAY_GENERATED_DIR}/skyrelay_version.h
  COMMENT "" VERBATIM)
add_dependencies(skyrelay skyrelay_version)
target_include_directories(skyrelay PRIVATE ${SKYRELAY_GENERATED_DIR})

# The programs the package ships: the station and its companions.
set(SKYRELAY_PROGRAMS skyrelay skyrelay-check skyrelay-report)

# ---- Debian's hardening for the shipped binary: fortified libc calls (in optimised builds
# only, where they work), a stack protector, and a read-only relocation table bound at start.
if(NOT SKYRELAY_SANITIZE AND NOT SKYRELAY_FUZZ)
  foreach(target ${SKYRELAY_PROGRAMS} skyrelay_core skyrelay_posix skyrelay_check_lib
                 skyrelay_report)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endforeach()
  foreach(program ${SKYRELAY_PROGRAMS})
    target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endforeach()
endif()

# ---- Where things go. With the prefix /usr (a package) the unit and the user file go where
# this Debian release's systemd looks; with any other prefix, below the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SKYRELAY_UNIT_DIR /lib/systemd/system)
  set(SKYRELAY_SYSUSERS_DIR /usr/lib/sysusers.d)
else()
  set(SKYRELAY_UNIT_DIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  set(SKYRELAY_SYSUSERS_DIR ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
set(SKYRELAY_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/skyrelay)
set(SKYRELAY_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/skyrelay)

configure_file(${CMAKE_SOURCE_DIR}/dist/skyrelay.service.in
               ${CMAKE_BINARY_DIR}/dist/skyrelay.service @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/skyrelay-kiss-tcp.service.in
               ${CMAKE_BINARY_DIR}/dist/skyrelay-kiss-tcp.service @ONLY)

# Debian wants the man page and the changelog compressed (gzip -n: no time stamp, so the
# package is reproducible).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(SKYRELAY_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/dist/changelog.gz)
# Every page in man/ (NAME.SECTION), compressed and installed in its section.
file(GLOB SKYRELAY_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[0-9])
set(SKYRELAY_MAN_GZ)
foreach(page ${SKYRELAY_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(gz ${CMAKE_BINARY_DIR}/dist/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${GZIP_PROGRAM} -9nc ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND SKYRELAY_MAN_GZ ${gz})
endforeach()
add_custom_command(OUTPUT ${SKYRELAY_CHANGELOG_GZ}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/dist/changelog > ${SKYRELAY_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog VERBATIM)
add_custom_target(skyrelay_dist_files ALL DEPENDS ${SKYRELAY_MAN_GZ} ${SKYRELAY_CHANGELOG_GZ})

install(TARGETS ${SKYRELAY_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/dist/skyrelay.service DESTINATION ${SKYRELAY_UNIT_DIR})
install(FILES dist/skyrelay.sysusers DESTINATION ${SKYRELAY_SYSUSERS_DIR} RENAME skyrelay.conf)
install(FILES README.md dist/copyright DESTINATION ${SKYRELAY_DOC_DIR})
install(FILES ${SKYRELAY_CHANGELOG_GZ} DESTINATION ${SKYRELAY_DOC_DIR})
install(FILES SKYRELAY.INI.example ${CMAKE_BINARY_DIR}/dist/skyrelay-kiss-tcp.service
        dist/skyrelay-report.service DESTINATION ${SKYRELAY_DOC_DIR}/examples)
# The rotation of the event log; a conffile of the package.
install(FILES dist/skyrelay.logrotate DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d
        RENAME skyrelay)
# The station's working directory (SKYRELAY.INI, the COM1/COM2 links), left empty.
install(DIRECTORY DESTINATION ${SKYRELAY_CONFIG_DIR})

# ---- The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyrelay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A placeholder address until the project has a list of its own; set it when packaging.
set(SKYRELAY_MAINTAINER "SkyRelay developers <skyrelay@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SKYRELAY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "APRS digipeater for one or two KISS TNCs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "SkyRelay repeats the AX.25 UI frames whose digipeater path asks for this\nstation (its own call, its aliases, flood and trace aliases with a hop count,\ndirectional aliases), suppresses duplicates and identifies itself on a\nschedule. It talks to hardware TNCs on serial ports or to a software TNC such\nas Dire Wolf through a pseudo-terminal, and runs as a systemd service.")
# systemd-sysusers (postinst) and the unit.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst creates the system user from the sysusers file.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/postinst
    ${CMAKE_SOURCE_DIR}/dist/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING AND SKYRELAY_DEB_ARCHITECTURE)
  # The cross build (cmake/arm64-toolchain.cmake): dpkg-shlibdeps reads the Depends from the
  # foreign architecture's installed library packages (multiarch).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SKYRELAY_DEB_ARCHITECTURE})
endif()
include(CPack)
