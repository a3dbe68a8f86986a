# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, in name order.
function(zel_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# zel_add_gtest(NAME SOURCES src... LIBS lib... [LABELS label...])
# One GoogleTest executable whose cases CTest lists one by one.
function(zel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()

# zel_stamp_version(TARGET [VERSION text])
# Gives a program or library the version resource that GetFileVersionInfoW
# reads: "FileVersion" in string table "080404b0", ZEL_FILE_VERSION by default.
function(zel_stamp_version target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${ZEL_FILE_VERSION}")
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_resource.c")
  file(CONFIGURE OUTPUT "${file}" CONTENT
"/* Version resource of @target@. */
__attribute__((section(\".zel_version\"), used))
static const char zel_version_resource[] = \"\\\\StringFileInfo\\\\080404b0\\\\FileVersion\\t@ARG_VERSION@\\n\";
" @ONLY)
  target_sources(${target} PRIVATE "${file}")
endfunction()
