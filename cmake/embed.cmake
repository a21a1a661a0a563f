# Turns each file under assets/ into a C++ byte array: assets/<name>.<ext> becomes
# `orvex::assets::<name>_<ext>` (std::span), declared in "assets/embedded.h".
# orvex_embed_assets(<target>) links the arrays into the library that uses them; the header's
# include root (<build>/generated, holding only assets/) goes to that library and its users.
function(orvex_embed_assets target)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.png ${CMAKE_SOURCE_DIR}/assets/*.bmp)
  set(header ${CMAKE_BINARY_DIR}/generated/assets/embedded.h)
  set(source ${CMAKE_BINARY_DIR}/generated/assets/embedded.cpp)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DOUT_HEADER=${header} -DOUT_SOURCE=${source}
            "-DFILES=${files}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding assets"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
