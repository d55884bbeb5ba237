# pivex_install_program(TARGET COMPONENT): installs a program in the bin
# folder as part of one of the Debian packages. Installed stripped (CPack
# strips), it is stripped as Debian's own tools strip programs: no symbols it
# does not need, no .comment section (the compiler's version) and no .note
# section.
function(pivex_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(
    CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(
    COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()"
    COMPONENT ${component})
endfunction()
