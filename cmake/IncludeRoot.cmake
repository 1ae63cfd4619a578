# retrace_include_root(TARGET NAME): TARGET's users reach the headers of the current source folder as
# "NAME/Header.hpp", through an include root that holds that folder alone (a link in the build tree),
# so that depending on TARGET shows nothing else of the tree.
function(retrace_include_root target name)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
