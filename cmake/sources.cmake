# The portable station's sources, in one place for the build and the cross build: every .cc
# of the layer folders (platform/posix and main.cc are not portable), its tests beside it,
# and the shared test support.
set(SKYRELAY_PORTABLE_FOLDERS util ax25 repeater igate config link app platform)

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
