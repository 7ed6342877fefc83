# Places the program's own files (Samples/, HAND-M.CUR, drag.ico) beside an executable target in the build tree.
set(TRIMORA_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)

function(trimora_copy_resources target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${TRIMORA_RESOURCE_DIR}/HAND-M.CUR ${TRIMORA_RESOURCE_DIR}/drag.ico $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${TRIMORA_RESOURCE_DIR}/Samples $<TARGET_FILE_DIR:${target}>/Samples
    VERBATIM)
endfunction()
