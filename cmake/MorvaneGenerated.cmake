# A source that one of our tools writes at build time: `tool OUTPUT`. Call it in the folder of
# the target that lists `output` among its sources.
function(morvane_generated_source output tool comment)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${tool} ${output}
    DEPENDS ${tool}
    COMMENT "${comment}"
    VERBATIM)
endfunction()
