# The embedded picture set, compiled into orvane_lib as one Qt resource: the hand-drawn
# interface and symbol-kind icons of this folder, plus the file-type and folder icons
# that generate.py makes from its tables at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ORVANE_ICONS_SOURCE ${CMAKE_SOURCE_DIR}/icons)
set(ORVANE_ICONS_OUT ${CMAKE_BINARY_DIR}/icons)
file(GLOB ORVANE_DRAWN_ICONS CONFIGURE_DEPENDS
  ${ORVANE_ICONS_SOURCE}/*.svg ${ORVANE_ICONS_SOURCE}/kinds/*.svg)

add_custom_command(
  OUTPUT ${ORVANE_ICONS_OUT}/assets.qrc
  COMMAND ${Python3_EXECUTABLE} ${ORVANE_ICONS_SOURCE}/generate.py
          ${ORVANE_ICONS_SOURCE} ${ORVANE_ICONS_OUT}
  DEPENDS ${ORVANE_ICONS_SOURCE}/generate.py ${ORVANE_ICONS_SOURCE}/LICENSE
          ${ORVANE_DRAWN_ICONS}
  COMMENT "Generating file and folder icons"
  VERBATIM)

# Uncompressed, so that asset contents are views of the program's static data.
add_custom_command(
  OUTPUT ${ORVANE_ICONS_OUT}/qrc_assets.cpp
  COMMAND Qt6::rcc --no-compress --name orvane_assets
          -o ${ORVANE_ICONS_OUT}/qrc_assets.cpp ${ORVANE_ICONS_OUT}/assets.qrc
  DEPENDS ${ORVANE_ICONS_OUT}/assets.qrc
  COMMENT "Embedding the icon set"
  VERBATIM)

set_source_files_properties(${ORVANE_ICONS_OUT}/qrc_assets.cpp
  PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
target_sources(orvane_lib PRIVATE ${ORVANE_ICONS_OUT}/qrc_assets.cpp)
