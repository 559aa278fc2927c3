# The player's language: the texts' translations (po/*.po) made into a C++
# table at build time, so no edition reads a catalogue at run time.
# Defines quarnel_messages, QUARNEL_PO_FILES and QUARNEL_CATALOGUE_TOOL.
get_filename_component(QUARNEL_MESSAGES_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB QUARNEL_PO_FILES CONFIGURE_DEPENDS ${QUARNEL_MESSAGES_ROOT}/po/*.po)
set(QUARNEL_CATALOGUE_TOOL ${QUARNEL_MESSAGES_ROOT}/tools/catalogue.py)
set(QUARNEL_CATALOGUE_CPP ${CMAKE_BINARY_DIR}/generated/catalogue.cpp)
add_custom_command(OUTPUT ${QUARNEL_CATALOGUE_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${QUARNEL_CATALOGUE_TOOL} cpp ${QUARNEL_CATALOGUE_CPP} ${QUARNEL_PO_FILES}
  DEPENDS ${QUARNEL_CATALOGUE_TOOL} ${QUARNEL_PO_FILES}
  COMMENT "Making the translations into a table"
  VERBATIM)
add_library(quarnel_messages STATIC ${QUARNEL_MESSAGES_ROOT}/text/messages.cpp ${QUARNEL_MESSAGES_ROOT}/text/quote.cpp ${QUARNEL_CATALOGUE_CPP})
target_include_directories(quarnel_messages PUBLIC ${QUARNEL_MESSAGES_ROOT})
