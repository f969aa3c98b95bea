# Installs the window programs' component into an empty folder and checks that every file of it
# arrived. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component window
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(installed IN ITEMS
        bin/Vantris bin/VantrisClassic
        share/applications/vantris.desktop share/applications/vantris-classic.desktop
        share/icons/hicolor/32x32/apps/vantris.png)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}\n${output}")
  endif()
endforeach()
foreach(program IN ITEMS Vantris VantrisClassic)
  file(SIZE "${PREFIX}/bin/${program}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "installed empty: bin/${program}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
