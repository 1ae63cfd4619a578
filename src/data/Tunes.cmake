# The nine tunes: assets/tunes/<entry>-<name>.tune compiled by tools/tunec, in menu order.
file(GLOB tune_assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/tunes/*.tune)
list(SORT tune_assets)
set(tunes_output ${CMAKE_CURRENT_BINARY_DIR}/generated/TuneModules.cpp)
add_custom_command(
  OUTPUT ${tunes_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND tunec --cpp ${tunes_output} ${tune_assets}
  DEPENDS tunec ${tune_assets}
  COMMENT "Compiling the tunes"
  VERBATIM)
list(APPEND data_generated_sources ${tunes_output})
