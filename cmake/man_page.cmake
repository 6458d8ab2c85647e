# Manual pages made at build time from each program's --help and --version by help2man, so
# that they say what the program says.
include(GNUInstallDirs)
find_program(HELP2MAN help2man REQUIRED)

# korvex_man_page(TARGET DESCRIPTION): builds TARGET.1 (NAME line "TARGET - DESCRIPTION")
# and installs it into share/man/man1.
function(korvex_man_page target description)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    # help2man runs this stand-in by the program's name: it runs the program by its name too,
    # so that the usage lines name the program rather than the build tree, and joins the
    # usage's continuation lines, which help2man would leave out of the synopsis.
    set(runner ${CMAKE_CURRENT_BINARY_DIR}/man-runner/${target})
    file(GENERATE OUTPUT ${runner}
        CONTENT "#!/bin/sh\nPATH=\"$<TARGET_FILE_DIR:${target}>:$PATH\" ${target} \"$@\" | sed '/^Usage:/{:a;N;s/\\n  *\\[/ [/;ta;P;D}'\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E env "PATH=${CMAKE_CURRENT_BINARY_DIR}/man-runner:$ENV{PATH}"
                ${HELP2MAN} --no-info --section=1 "--name=${description}" --output=${page}
                ${target}
        DEPENDS ${target} ${runner}
        COMMENT "Manual page ${target}.1"
        VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
