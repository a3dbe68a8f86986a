# The Windows build: ZELClient.exe and KillZelProcess.dll from the sources of
# the Linux build, against the real Win32 API and our own header of the
# installer's plug-in interface (platform/nsis/windows), with their tests run
# under Wine. The 64-bit build also makes the plug-in for 32-bit installers
# (ZEL_WINDOWS_X86_PLUGIN), in the sub-build x86/.
enable_language(RC)
option(ZEL_WINDOWS_X86_PLUGIN "Also build the plug-in for 32-bit installers" OFF)
option(ZEL_WINDOWS_TESTS "Build the tests that run under Wine" ON)

add_compile_definitions(UNICODE _UNICODE NOMINMAX)
# No run-time DLLs of the compiler beside the programs.
add_link_options(-static -static-libgcc -static-libstdc++)

# The common helpers that the launcher and the plug-in carry.
add_library(zel_common STATIC ${PROJECT_SOURCE_DIR}/client/base/common/PathUtil.cpp
                              ${PROJECT_SOURCE_DIR}/client/base/common/Version.cpp)
target_include_directories(zel_common PUBLIC ${PROJECT_SOURCE_DIR}/client)
target_link_libraries(zel_common PUBLIC shlwapi shell32 version)

add_subdirectory(launcher)
add_subdirectory(installer_plugin)

if(ZEL_WINDOWS_X86_PLUGIN)
  include(ExternalProject)
  set(x86_arguments -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-i686.cmake
                    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DZEL_WINDOWS_TESTS=OFF -DZEL_WERROR=${ZEL_WERROR})
  foreach(launcher CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER)
    if(${launcher})
      list(APPEND x86_arguments -D${launcher}=${${launcher}})
    endif()
  endforeach()
  ExternalProject_Add(KillZelProcess_x86
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/x86
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS ${x86_arguments}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target KillZelProcess
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/x86/installer_plugin/KillZelProcess.dll
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()

if(ZEL_WINDOWS_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
