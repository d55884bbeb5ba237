# The hardening Debian builds its packages with, as dpkg-buildflags gives it
# with every feature on: the stack protector, fortified C library calls, and
# full RELRO with immediate binding. Optimised builds without sanitizers take
# it, so that the programs the tests check are those the package holds.
# dpkg-buildflags' optimisation and debugging flags are left to the build
# type, and its file-prefix map to whoever wants reproducible paths.
if(NOT PIVEX_SANITIZE AND NOT PIVEX_FUZZ AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  find_program(PIVEX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(PIVEX_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${PIVEX_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
      set(PIVEX_DEB_${kind} ${flags})
    endforeach()
    add_compile_options(
      "$<$<COMPILE_LANGUAGE:CXX>:${PIVEX_DEB_CPPFLAGS};${PIVEX_DEB_CXXFLAGS}>"
      "$<$<COMPILE_LANGUAGE:C>:${PIVEX_DEB_CPPFLAGS};${PIVEX_DEB_CFLAGS}>")
    add_link_options(${PIVEX_DEB_LDFLAGS})
    message(STATUS "Debian's hardening: ${PIVEX_DEB_CPPFLAGS} ${PIVEX_DEB_CXXFLAGS} ${PIVEX_DEB_LDFLAGS}")
  endif()
endif()
