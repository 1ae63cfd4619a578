# The font and the texts: assets/font and assets/texts compiled by tools/lettering.
set(lettering_assets
  ${PROJECT_SOURCE_DIR}/assets/font/glyphs.txt
  ${PROJECT_SOURCE_DIR}/assets/texts/title.txt
  ${PROJECT_SOURCE_DIR}/assets/texts/menu.txt
  ${PROJECT_SOURCE_DIR}/assets/texts/signoff.txt)
set(lettering_output ${CMAKE_CURRENT_BINARY_DIR}/generated/Lettering.cpp)
add_custom_command(
  OUTPUT ${lettering_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND lettering
    --font ${PROJECT_SOURCE_DIR}/assets/font/glyphs.txt
    --title ${PROJECT_SOURCE_DIR}/assets/texts/title.txt
    --menu ${PROJECT_SOURCE_DIR}/assets/texts/menu.txt
    --signoff ${PROJECT_SOURCE_DIR}/assets/texts/signoff.txt
    --out ${lettering_output}
  DEPENDS lettering ${lettering_assets}
  COMMENT "Compiling the font and the texts"
  VERBATIM)
list(APPEND data_generated_sources ${lettering_output})
