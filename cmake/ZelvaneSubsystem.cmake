# zelvane_subsystem(<folder> [DEPENDS <subsystem targets...>])
#
# Builds the folder's sources into the library zelvane_<folder>. Sources are
# picked up from the folder itself, so adding a file needs no CMake change.
# A folder without sources yet is an interface library with the same name,
# so that the targets above it can link it either way.
function(zelvane_subsystem folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(target zelvane_${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS}
      PRIVATE zelvane_compile_options)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
