# One static library per folder of src/ (orvex_<folder>), linked only to the lower folders it
# uses. Each library's include root is a directory of its own under <build>/layers/ that holds a
# single symlink, <build>/layers/<folder>/<folder> -> src/<folder>: a target sees the headers of
# its own folder and of the libraries it links, and nothing else, so an include that runs upward
# or sideways fails to compile instead of waiting for scripts/check-layers.sh.

file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt ORVEX_LAYER_LINES REGEX "^[a-z]")
set(ORVEX_LAYER_INDEX 0)
foreach(line IN LISTS ORVEX_LAYER_LINES)
  string(REPLACE " " ";" folders "${line}")
  foreach(folder IN LISTS folders)
    set(ORVEX_LAYER_OF_${folder} ${ORVEX_LAYER_INDEX})
  endforeach()
  math(EXPR ORVEX_LAYER_INDEX "${ORVEX_LAYER_INDEX} + 1")
endforeach()

# Gives TARGET the include root <build>/layers/<name>/<name> -> DIR (PUBLIC: whoever links TARGET
# sees it too).
function(orvex_include_root target name dir)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# orvex_layer(<folder> [USES <lower folder>...] [SOURCES <extra source>...]): the library
# orvex_<folder> of src/<folder>/*.cpp. A folder named in USES must sit on a lower line of
# cmake/layers.txt.
function(orvex_layer folder)
  cmake_parse_arguments(arg "" "" "USES;SOURCES" ${ARGN})
  if(NOT DEFINED ORVEX_LAYER_OF_${folder})
    message(FATAL_ERROR "src/${folder} is on no line of cmake/layers.txt")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  # A folder's main.cpp is a program's entry, not part of its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(orvex_${folder} STATIC ${sources} ${arg_SOURCES})
  orvex_include_root(orvex_${folder} ${folder} ${CMAKE_SOURCE_DIR}/src/${folder})
  foreach(used IN LISTS arg_USES)
    if(NOT ORVEX_LAYER_OF_${used} LESS ORVEX_LAYER_OF_${folder})
      message(FATAL_ERROR "src/${folder} may not use src/${used}: not a lower layer (cmake/layers.txt)")
    endif()
    target_link_libraries(orvex_${folder} PUBLIC orvex_${used})
  endforeach()
endfunction()
