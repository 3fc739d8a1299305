# The 32-bit Windows build (cross-compiled with cmake/i686-w64-mingw32.cmake), included by
# CMakeLists.txt instead of the search for the Linux interpreter.  It builds the deliverable modules
# only (no test modules, no host stand-ins) as <name>.pyd into build-win32/stage/Quillmar/...,
# against:
#   - the interpreter's own headers, copied to python27-include/ with our Windows pyconfig.h
#     (cmake/win32/pyconfig.h) in place of the Linux one;
#   - an import library of python27.dll made from the C API names the objects use
#     (tools/win32/python27_def.py, then dlltool);
#   - the C runtime QM_WIN32_CRT (msvcr90: the one python27.dll itself uses), libstdc++ and libgcc
#     linked in statically.
# qm_win32_finish() then adds the import library, the checks of the built modules (ctest in the
# build folder) and the release archive (target win32_package).

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "The Windows build is for the 32-bit interpreter: use cmake/i686-w64-mingw32.cmake")
endif()

set(Python2_ROOT_DIR "${QM_PY27_DEFAULT_ROOT}" CACHE PATH "Root of the CPython 2.7 installation (its headers)")
set(QM_PY27_HEADERS "${Python2_ROOT_DIR}/include/python2.7")
if(NOT EXISTS "${QM_PY27_HEADERS}/Python.h")
  message(FATAL_ERROR "CPython 2.7 headers not found at ${QM_PY27_HEADERS} (pass -DPython2_ROOT_DIR=<prefix>)")
endif()
find_program(QM_PYTHON3 NAMES python3 REQUIRED)
enable_testing()  # the checks of the Windows tree (qm_win32_finish)

# The interpreter's headers are the same on every platform except pyconfig.h; Python.h includes it
# with quotes (its own folder first), so the headers are copied next to our Windows one.
set(QM_WIN32_INCLUDE "${CMAKE_BINARY_DIR}/python27-include")
file(GLOB qm_py_headers "${QM_PY27_HEADERS}/*.h")
list(FILTER qm_py_headers EXCLUDE REGEX "/pyconfig\\.h$")
file(REMOVE_RECURSE "${QM_WIN32_INCLUDE}")
file(COPY ${qm_py_headers} DESTINATION "${QM_WIN32_INCLUDE}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/win32/pyconfig.h" "${QM_WIN32_INCLUDE}/pyconfig.h" COPYONLY)
set(Python2_INCLUDE_DIRS "${QM_WIN32_INCLUDE}")

# C runtime: msvcr90.dll, the runtime of the official 2.7 builds, links cleanly with mingw-w64 (the
# check of the imports proves that no msvcrt.dll comes along); QM_WIN32_CRT=msvcrt is the fallback.
set(QM_WIN32_CRT "msvcr90" CACHE STRING "C runtime the Windows modules link against (msvcr90 or msvcrt)")
set_property(CACHE QM_WIN32_CRT PROPERTY STRINGS msvcr90 msvcrt)
set(QM_WIN32_LINK_FLAGS -static-libgcc -static-libstdc++ -Wl,--exclude-all-symbols -s)
set(QM_WIN32_COMPILE_DEFS)
if(QM_WIN32_CRT STREQUAL "msvcr90")
  # The compiler's specs name msvcrt; the same specs with msvcr90 in its place.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs OUTPUT_VARIABLE qm_specs RESULT_VARIABLE qm_rc)
  if(NOT qm_rc EQUAL 0 OR NOT qm_specs MATCHES "-lmsvcrt")
    message(FATAL_ERROR "Could not read the compiler's specs to link msvcr90 (use -DQM_WIN32_CRT=msvcrt)")
  endif()
  string(REPLACE "-lmsvcrt" "-lmsvcr90" qm_specs "${qm_specs}")
  file(WRITE "${CMAKE_BINARY_DIR}/msvcr90.specs" "${qm_specs}")
  list(APPEND QM_WIN32_LINK_FLAGS "-specs=${CMAKE_BINARY_DIR}/msvcr90.specs")
  # mingw-w64's headers then declare what msvcr90 has, not msvcrt's later additions.
  list(APPEND QM_WIN32_COMPILE_DEFS __MSVCRT_VERSION__=0x0900)
elseif(NOT QM_WIN32_CRT STREQUAL "msvcrt")
  message(FATAL_ERROR "QM_WIN32_CRT must be msvcr90 or msvcrt")
endif()

option(QM_WIN32_WERROR "Turn compiler warnings into errors in the Windows build" ON)
set(QM_MODULE_SUFFIX ".pyd")
set(QM_PY27_DEF "${CMAKE_BINARY_DIR}/python27.def")
set(QM_PY27_IMPLIB "${CMAKE_BINARY_DIR}/libpython27.a")

# The layer's Windows-only compile-time checks, and the settings every Windows object shares (the
# services library qs and every module take them through qm).
function(qm_win32_layer)
  target_sources(qm PRIVATE "${CMAKE_SOURCE_DIR}/core/src/win32_layout.cpp")
  target_compile_definitions(qm PUBLIC ${QM_WIN32_COMPILE_DEFS})
  # Entries from python27.dll (MSVC) come with a stack aligned on 4 bytes only; SSE2 spills need 16.
  target_compile_options(qm PUBLIC -mstackrealign)
  # The Windows build stays free of warnings (-Wall -Wextra): CI fails on the first one.
  if(QM_WIN32_WERROR)
    target_compile_options(qm PUBLIC -Werror)
  endif()
  set_property(GLOBAL APPEND PROPERTY QM_WIN32_OBJECT_LIBS qm qs)
endfunction()

# Called by quill_module for each module: the objects are built apart, so that the import library
# can be made from all of them before any module links.
function(qm_win32_module target dotted)
  add_library(${target}_objects OBJECT ${ARGN})
  target_link_libraries(${target}_objects PRIVATE qs qm)
  target_compile_definitions(${target}_objects PRIVATE QM_DOTTED_NAME="${dotted}")
  set_property(GLOBAL APPEND PROPERTY QM_WIN32_OBJECT_LIBS ${target}_objects)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_objects>)
  target_link_libraries(${target} PRIVATE qs qm "${QM_PY27_IMPLIB}")
  target_link_options(${target} PRIVATE ${QM_WIN32_LINK_FLAGS})
  add_dependencies(${target} python27_implib)
endfunction()

function(qm_win32_finish)
  get_property(objlibs GLOBAL PROPERTY QM_WIN32_OBJECT_LIBS)
  get_property(modules GLOBAL PROPERTY QM_MODULES)
  set(objects)
  foreach(lib IN LISTS objlibs)
    list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
  endforeach()
  add_custom_command(
    OUTPUT "${QM_PY27_DEF}" "${QM_PY27_IMPLIB}"
    COMMAND "${QM_PYTHON3}" -B "${CMAKE_SOURCE_DIR}/tools/win32/python27_def.py" --nm "${CMAKE_NM}"
            --headers "${QM_WIN32_INCLUDE}" --out "${QM_PY27_DEF}" ${objects}
    COMMAND "${QM_DLLTOOL}" --dllname python27.dll --input-def "${QM_PY27_DEF}" --output-lib "${QM_PY27_IMPLIB}"
    DEPENDS ${objects} ${objlibs} "${CMAKE_SOURCE_DIR}/tools/win32/python27_def.py"
    COMMAND_EXPAND_LISTS
    COMMENT "Import library of python27.dll for the C API names the modules use")
  add_custom_target(python27_implib DEPENDS "${QM_PY27_IMPLIB}")

  # Checks of the built modules: PE32 i386 DLL, exports, imports, the set of deliverables.
  set(check "${CMAKE_SOURCE_DIR}/tools/win32/check_pyd.py")
  add_test(NAME win32/modules COMMAND "${QM_PYTHON3}" -B "${check}" --crt "${QM_WIN32_CRT}.dll" "${QM_STAGE}")
  set_tests_properties(win32/modules PROPERTIES LABELS win32)
  # Our own code computes with SSE2 only (no x87 arithmetic with its extra precision).
  set(objlist)
  foreach(lib IN LISTS objlibs)
    string(APPEND objlist "$<JOIN:$<TARGET_OBJECTS:${lib}>,\n>\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/objects.txt" CONTENT "${objlist}")
  add_test(NAME win32/sse2 COMMAND "${QM_PYTHON3}" -B "${CMAKE_SOURCE_DIR}/tools/win32/check_sse2.py"
           --objdump "${QM_OBJDUMP}" --list "${CMAKE_BINARY_DIR}/objects.txt")
  set_tests_properties(win32/sse2 PROPERTIES LABELS win32)

  # Release archive: Quillmar-core-win32-<version>.zip in the build folder.
  if(NOT QM_VERSION)
    execute_process(COMMAND git describe --tags --always --dirty WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE qm_git OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE qm_rc)
    if(NOT qm_rc EQUAL 0 OR qm_git STREQUAL "")
      set(qm_git "unknown")
    endif()
    set(QM_VERSION "${qm_git}")  # -DQM_VERSION=<version> names a release
  endif()
  set(pack "${CMAKE_SOURCE_DIR}/tools/win32/pack.py")
  set(zip "${CMAKE_BINARY_DIR}/Quillmar-core-win32-${QM_VERSION}.zip")
  set(pack_args --stage "${QM_STAGE}" --out "${zip}" --version "${QM_VERSION}"
                --compiler "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (${CMAKE_CXX_COMPILER})"
                --crt "${QM_WIN32_CRT}.dll")
  # Part of the default build, so that the archive never lags behind the tree it packs.
  add_custom_target(win32_package ALL
    COMMAND "${QM_PYTHON3}" -B "${pack}" ${pack_args}
    COMMENT "Packing the Windows modules into ${zip}"
    VERBATIM)
  foreach(dotted IN LISTS modules)
    string(REPLACE "." "_" t "${dotted}")
    add_dependencies(win32_package ${t})
  endforeach()
  add_test(NAME win32/archive
           COMMAND "${QM_PYTHON3}" -B -m unittest -v test_release
           WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tests/win32")
  set_tests_properties(win32/archive PROPERTIES LABELS win32
    ENVIRONMENT "QM_WIN32_STAGE=${QM_STAGE};QM_WIN32_CXX=${CMAKE_CXX_COMPILER};QM_WIN32_OBJDUMP=${QM_OBJDUMP};QM_WIN32_NM=${CMAKE_NM};QM_WIN32_INCLUDE=${QM_WIN32_INCLUDE};QM_WIN32_CRT=${QM_WIN32_CRT}.dll;QM_WIN32_ZIP=${zip};QM_WIN32_PACK=${pack};PYTHONDONTWRITEBYTECODE=1")
endfunction()
