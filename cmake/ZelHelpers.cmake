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

# Every test runs in a runtime folder of its own ($XDG_RUNTIME_DIR, made fresh
# for it and removed after it), which the programs it starts inherit: programs
# see each other's windows and named mutexes through that folder, and two test
# runs of one user must not see each other's.
set(ZEL_OWN_RUNTIME ${CMAKE_CURRENT_LIST_DIR}/own_runtime.sh)

# zel_add_test(NAME name COMMAND command [args...] [WORKING_DIRECTORY dir])
# add_test with the command run in a runtime folder of its own.
function(zel_add_test)
  cmake_parse_arguments(ARG "" "NAME;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zel_add_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(options)
  if(ARG_WORKING_DIRECTORY)
    set(options WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ZEL_OWN_RUNTIME} ${ARG_COMMAND} ${options})
endfunction()

# zel_add_gtest(NAME SOURCES src... LIBS lib... [LABELS label...])
# One GoogleTest executable whose cases CTest lists one by one, each case (and
# the listing) in a runtime folder of its own.
function(zel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  # gtest_discover_tests puts the target's emulator before the program, both
  # for the listing and for every case.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${ZEL_OWN_RUNTIME})
  # An empty LABELS value would swallow the next property name.
  set(properties TIMEOUT 300)
  if(ARG_LABELS)
    list(JOIN ARG_LABELS "\\;" labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# zel_add_fuzz_target(NAME SOURCES src... LIBS lib...)
# A libFuzzer target whose seed corpus is corpus/NAME beside the calling
# CMakeLists.txt. With ZEL_FUZZ it is a CTest test (label "fuzz") that fuzzes
# for ZEL_FUZZ_SECONDS and fails on any finding; otherwise it is built with a
# plain main and runs over the seed corpus as an ordinary test.
function(zel_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ZEL_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${work} ${CMAKE_CURRENT_BINARY_DIR}/findings)
    zel_add_test(NAME fuzz.${name}
                 COMMAND $<TARGET_FILE:${name}> -max_total_time=${ZEL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                         -print_final_stats=1 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/findings/${name}- ${work} ${seeds})
    math(EXPR limit "${ZEL_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/SeedMain.cpp)
    zel_add_test(NAME fuzz_seeds.${name} COMMAND $<TARGET_FILE:${name}> ${seeds})
    set_tests_properties(fuzz_seeds.${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# zel_stamp_version(TARGET [VERSION text])
# Gives a program or library the version resource that GetFileVersionInfoW
# reads: "FileVersion" in string table "080404b0", ZEL_FILE_VERSION by default.
function(zel_stamp_version target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${ZEL_FILE_VERSION}")
  endif()
  if(WIN32)
    # Windows: a VERSIONINFO resource with the same string table.
    string(REPLACE "." "," numbers "${ARG_VERSION}")
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    file(CONFIGURE OUTPUT "${file}" CONTENT
"// Version resource of @target@.
1 VERSIONINFO
FILEVERSION @numbers@
PRODUCTVERSION @numbers@
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"080404b0\"
    BEGIN
      VALUE \"FileVersion\", \"@ARG_VERSION@\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x0804, 1200
  END
END
" @ONLY)
    target_sources(${target} PRIVATE "${file}")
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_resource.c")
  file(CONFIGURE OUTPUT "${file}" CONTENT
"/* Version resource of @target@. */
__attribute__((section(\".zel_version\"), used))
static const char zel_version_resource[] = \"\\\\StringFileInfo\\\\080404b0\\\\FileVersion\\t@ARG_VERSION@\\n\";
" @ONLY)
  target_sources(${target} PRIVATE "${file}")
endfunction()

# zel_add_resource_table(TARGET MANIFEST)
# An object library TARGET holding the resources that MANIFEST lists, one a
# line: type, id or name, then a file (relative to the calling folder) or, for
# STRING, the text; @VARIABLE@ in it is replaced. ICON files are icon groups;
# other types are raw data found by that type name. File data is assembled
# into the object (.incbin) and registered with the program's module when it
# starts.
function(zel_add_resource_table target manifest)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(STRINGS ${manifest} lines ENCODING UTF-8)
  file(RELATIVE_PATH manifest_name ${PROJECT_SOURCE_DIR} ${manifest})

  set(assembly "")
  set(symbols "")
  set(entries "")
  set(texts "")
  set(data_files "")
  set(index 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Z0-9_]+)[ \t]+([^ \t]+)[ \t]+(.+)$")
      message(FATAL_ERROR "${manifest_name}: cannot read '${line}'")
    endif()
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    string(CONFIGURE "${CMAKE_MATCH_3}" value @ONLY)
    if(name MATCHES "^[0-9]+$")
      set(name_code "MAKEINTRESOURCEW(${name})")
    else()
      set(name_code "L\"${name}\"")
    endif()
    set(symbol ${target}_${index})
    if(type STREQUAL "STRING")
      string(REPLACE "\\" "\\\\" text "${value}")
      string(REPLACE "\"" "\\\"" text "${text}")
      string(APPEND texts "const char ${symbol}[] = \"${text}\";\n")
      string(APPEND entries "    {RT_STRING, ${name_code}, reinterpret_cast<const unsigned char*>(${symbol}), sizeof ${symbol} - 1},\n")
    else()
      if(NOT IS_ABSOLUTE "${value}")
        set(value ${CMAKE_CURRENT_SOURCE_DIR}/${value})
      endif()
      list(APPEND data_files ${value})
      if(type STREQUAL "ICON")
        set(type_code "RT_GROUP_ICON")
      else()
        set(type_code "L\"${type}\"")
      endif()
      string(APPEND assembly "  .globl ${symbol}\n  .hidden ${symbol}\n  .globl ${symbol}_end\n  .hidden ${symbol}_end\n"
                            "  .balign 16\n${symbol}:\n  .incbin \"${value}\"\n${symbol}_end:\n")
      string(APPEND symbols "extern const unsigned char ${symbol}[], ${symbol}_end[];\n")
      string(APPEND entries "    {${type_code}, ${name_code}, ${symbol}, static_cast<size_t>(${symbol}_end - ${symbol})},\n")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()

  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT [=[
// Generated from @manifest_name@: the resource table of @target@.
#include <windows.h>

#include <iterator>

asm(R"ZEL(
  .section .rodata
@assembly@  .previous
)ZEL");

#pragma GCC visibility push(hidden)
extern "C" {
@symbols@}
#pragma GCC visibility pop

namespace {

@texts@
const win32::ResourceEntry kResources[] = {
@entries@};

[[maybe_unused]] const bool registered = (win32::RegisterResources(nullptr, kResources, std::size(kResources)), true);

}  // namespace
]=] @ONLY)

  add_library(${target} OBJECT ${table})
  target_link_libraries(${target} PUBLIC win32)
  set_source_files_properties(${table} PROPERTIES OBJECT_DEPENDS "${data_files}")
endfunction()

# zel_log_unit(SOURCE UNIT)
# Log records written by SOURCE (in the calling directory) name UNIT as their
# source unit, wherever the file lies. The option comes after the directory's
# prefix maps, and the last matching map wins.
function(zel_log_unit source unit)
  get_filename_component(path ${source} ABSOLUTE)
  get_filename_component(extension ${source} LAST_EXT)
  set_property(SOURCE ${path} APPEND PROPERTY COMPILE_OPTIONS "-fmacro-prefix-map=${path}=${unit}${extension}")
endfunction()
