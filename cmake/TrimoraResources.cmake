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
    install(FILES ${TRIMORA_RESOURCE_DIR}/desktop/trimora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${TRIMORA_RESOURCE_DIR}/trimora.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  endif()
endfunction()
