# The portable station's sources, in one place for the build and the cross build: every .cc
# of the layer folders (platform/posix and main.cc are not portable), its tests beside it,
# and the shared test support.
set(SKYRELAY_PORTABLE_FOLDERS util ax25 repeater igate beacon config link app platform)

# Sets <core_var> to the portable library sources and <test_var> to their tests, under <root>.
function(skyrelay_portable_sources root core_var test_var)
  set(core)
  set(tests)
  foreach(folder ${SKYRELAY_PORTABLE_FOLDERS})
    file(GLOB sources CONFIGURE_DEPENDS ${root}/${folder}/*.cc)
    foreach(src ${sources})
      if(src MATCHES "_test\\.cc$")
        list(APPEND tests ${src})
      else()
        list(APPEND core ${src})
      endif()
    endforeach()
  endforeach()
  # The shared test support; its own tests (of the socket fakes) run with the POSIX tests.
  file(GLOB support CONFIGURE_DEPENDS ${root}/tests/support/*.cc)
  list(FILTER support EXCLUDE REGEX "_test\\.cc$")
  list(APPEND tests ${support})
  set(${core_var} ${core} PARENT_SCOPE)
  set(${test_var} ${tests} PARENT_SCOPE)
endfunction()

# Sets <var> to the station's sources under <root> (the portable ones, platform/posix and
# main.cc; no tests) that ask to be compiled for size: those whose first line begins
# "// Compiled for size". Any edit to one of them configures the build again, so a file
# that gains or loses the line is compiled accordingly from the next build on.
function(skyrelay_size_sources root var)
  set(globs ${root}/main.cc ${root}/platform/posix/*.cc)
  foreach(folder ${SKYRELAY_PORTABLE_FOLDERS})
    list(APPEND globs ${root}/${folder}/*.cc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  set(marked)
  foreach(src ${sources})
    file(STRINGS ${src} first LIMIT_COUNT 1)
    if(first MATCHES "^// Compiled for size")
      list(APPEND marked ${src})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  set(${var} ${marked} PARENT_SCOPE)
endfunction()
