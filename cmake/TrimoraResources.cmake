# Places the program's own files (Samples/, HAND-M.CUR, drag.ico) beside an executable target in the build tree.
set(TRIMORA_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)

# Runs at every build, so that a changed sample or pointer reaches the build tree without a relink.
function(trimora_copy_resources target)
  add_custom_target(${target}_resources ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${TRIMORA_RESOURCE_DIR}/HAND-M.CUR ${TRIMORA_RESOURCE_DIR}/drag.ico $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TRIMORA_RESOURCE_DIR}/Samples $<TARGET_FILE_DIR:${target}>/Samples
    VERBATIM)
  add_dependencies(${target} ${target}_resources)
endfunction()

# The install tree: the programs and their resources in one application folder, launchers on the PATH,
# a desktop entry and an icon.
set(TRIMORA_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/trimora)

function(trimora_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${TRIMORA_INSTALL_APPDIR})
  if(UNIX)
    set(TRIMORA_PROGRAM ${target})
    file(RELATIVE_PATH TRIMORA_RELATIVE_APPDIR /${CMAKE_INSTALL_BINDIR} /${TRIMORA_INSTALL_APPDIR})
    configure_file(${TRIMORA_RESOURCE_DIR}/desktop/launcher.sh.in ${CMAKE_BINARY_DIR}/launchers/${target} @ONLY)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${target} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

function(trimora_install_resources)
  install(FILES ${TRIMORA_RESOURCE_DIR}/HAND-M.CUR ${TRIMORA_RESOURCE_DIR}/drag.ico
          DESTINATION ${TRIMORA_INSTALL_APPDIR})
  install(DIRECTORY ${TRIMORA_RESOURCE_DIR}/Samples DESTINATION ${TRIMORA_INSTALL_APPDIR})
  if(UNIX)
    install(FILES ${TRIMORA_RESOURCE_DIR}/desktop/org.quillmere.Trimora.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${TRIMORA_RESOURCE_DIR}/desktop/org.quillmere.Trimora.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size 16 24 32 48 64 128 256)
      install(FILES ${TRIMORA_RESOURCE_DIR}/icons/${size}x${size}/trimora.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${TRIMORA_RESOURCE_DIR}/completion/trimora-cli.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME trimora-cli)
    install(FILES ${TRIMORA_RESOURCE_DIR}/completion/_trimora-cli
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
    install(FILES ${TRIMORA_RESOURCE_DIR}/man/trimora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

# The manual page of trimora-cli, made from its own --help and --version at every build, so the two never
# disagree; the examples and references come from man/trimora-cli.h2m.
function(trimora_manual_page)
  find_program(HELP2MAN help2man)
  if(NOT HELP2MAN OR NOT UNIX)
    message(STATUS "help2man not found: no manual page for trimora-cli")
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/trimora-cli.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 LANG=C LC_ALL=C
            ${HELP2MAN} --no-info --no-discard-stderr --section 1 --include ${TRIMORA_RESOURCE_DIR}/man/trimora-cli.h2m
            --output ${page} $<TARGET_FILE:trimora-cli>
    DEPENDS trimora-cli ${TRIMORA_RESOURCE_DIR}/man/trimora-cli.h2m
    VERBATIM)
  add_custom_target(trimora-cli-manual ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
