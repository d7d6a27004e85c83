# Linked into every target that follows: the /GS security cookie and the
# __chkstk stack probe, which the real C runtime has and Wine's lacks.
add_library(stand_in_runtime STATIC ${CMAKE_CURRENT_LIST_DIR}/runtime.c)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/runtime.c PROPERTIES COMPILE_OPTIONS /GS-)
link_libraries(stand_in_runtime)
