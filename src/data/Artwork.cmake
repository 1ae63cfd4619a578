# The artwork: logo, sprite, flight path and scroll text, compiled from assets/ by artc.
set(artwork_assets ${PROJECT_SOURCE_DIR}/assets)
set(artwork_out ${CMAKE_CURRENT_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${artwork_out})

add_custom_command(
  OUTPUT ${artwork_out}/LogoArt.cpp
  COMMAND artc logo ${artwork_assets}/logo/logo.txt ${artwork_assets}/logo/palette.txt ${artwork_out}/LogoArt.cpp
  DEPENDS artc ${artwork_assets}/logo/logo.txt ${artwork_assets}/logo/palette.txt
  COMMENT "Compiling the logo")
add_custom_command(
  OUTPUT ${artwork_out}/SpriteArt.cpp
  COMMAND artc sprite ${artwork_assets}/sprite/sprite.txt ${artwork_assets}/sprite/palette.txt ${artwork_out}/SpriteArt.cpp
  DEPENDS artc ${artwork_assets}/sprite/sprite.txt ${artwork_assets}/sprite/palette.txt
  COMMENT "Compiling the sprite")
add_custom_command(
  OUTPUT ${artwork_out}/FlightPath.cpp
  COMMAND artc path ${artwork_assets}/path/path.txt ${artwork_out}/FlightPath.cpp
  DEPENDS artc ${artwork_assets}/path/path.txt
  COMMENT "Generating the flight path")
add_custom_command(
  OUTPUT ${artwork_out}/ScrollText.cpp
  COMMAND artc scroll ${artwork_assets}/scroll/scroll.txt ${artwork_out}/ScrollText.cpp
  DEPENDS artc ${artwork_assets}/scroll/scroll.txt
  COMMENT "Compiling the scroll text")
list(APPEND data_generated_sources
  ${artwork_out}/LogoArt.cpp ${artwork_out}/SpriteArt.cpp ${artwork_out}/FlightPath.cpp ${artwork_out}/ScrollText.cpp)
