# Strict warnings on our own targets only.
function(halvora_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Compiles a text file into the program as a std::string_view named NAME in NAMESPACE,
# declared in the generated header HEADER (relative to the target's generated folder).
function(halvora_embed_text target input name namespace header)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  get_filename_component(stem ${header} NAME_WE)
  set(out_cc ${out_dir}/${stem}.cc)
  set(out_h ${out_dir}/${header})
  add_custom_command(
    OUTPUT ${out_cc} ${out_h}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT_CC=${out_cc} -DOUTPUT_H=${out_h}
            -DNAME=${name} -DNAMESPACE=${namespace} -DHEADER=${header}
            -P ${HALVORA_CMAKE_DIR}/EmbedText.cmake
    DEPENDS ${input} ${HALVORA_CMAKE_DIR}/EmbedText.cmake
    COMMENT "Embedding ${header}")
  target_sources(${target} PRIVATE ${out_cc} ${out_h})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
