# cmake -DMODE=clear|check -DDIR=... -P TemporaryDirectory.cmake: empties the tests' temporary
# directory before they run, and fails when anything is left in it after they all have.
if(MODE STREQUAL "clear")
  file(REMOVE_RECURSE ${DIR})
  file(MAKE_DIRECTORY ${DIR})
else()
  file(GLOB left LIST_DIRECTORIES true RELATIVE ${DIR} ${DIR}/*)
  if(left)
    message(FATAL_ERROR "left behind in the tests' temporary directory ${DIR}: ${left}")
  endif()
endif()
