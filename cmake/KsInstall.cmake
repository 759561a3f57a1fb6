# The install tree: `cmake --install <build> --prefix <folder>` puts every
# deliverable there as the build tree holds it (programs and the data files
# they read in bin, shared libraries, components and plug-ins in lib), the
# public headers of each library in include/kestrom/<library>, and the
# CMake package "Kestrom" (lib/cmake/Kestrom) with one imported target per
# library, Kestrom::<library>, whose include folders and libraries come
# with it. Installed files find the runtime libraries beside them through
# their RPATH ($ORIGIN/../lib, set in the top CMakeLists.txt before any
# target), so nothing needs LD_LIBRARY_PATH, and components are registered
# where they lie with the installed ksregsvr.
#
# Included once every folder has added its targets. Libraries with headers
# are named below; every other shared library, module and program is
# installed by the walk at the end, unless it belongs to the tests.

include(CMakePackageConfigHelpers)

# The folders of the install tree, which cmake/KsInstallFolders.cmake makes
# 0755 before anything is installed (listed in KsInstallFolders.txt at the
# end of this file). "bin" holds the data files the folders' own rules
# install beside the programs.
set_property(GLOBAL APPEND PROPERTY KS_INSTALL_FOLDERS bin)
function(ks_install_folder dest)
  set_property(GLOBAL APPEND PROPERTY KS_INSTALL_FOLDERS ${dest})
endfunction()

set(KS_INSTALL_INCLUDEDIR include/kestrom)
set(KS_INSTALL_CMAKEDIR lib/cmake/Kestrom)
# What the imported targets are told: the libraries exported so far.
set(KS_EXPORTED_TARGETS)

# The build folder below which a target's output lies, relative to the
# build root ("bin", "lib", "lib/whirlix"): the install tree mirrors it.
function(ks_install_destination out target kind)
  get_target_property(dir ${target} ${kind}_OUTPUT_DIRECTORY)
  if(NOT dir)
    if(kind STREQUAL "RUNTIME")
      set(dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    else()
      set(dir ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    endif()
  endif()
  file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${dir})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# ks_install_library(<target> [EXPORT_NAME <name>] DESCRIPTION <text>
#                    HEADERS <file>...)
# A library callers link: installed with its public headers (paths from
# the project root) into include/kestrom/<name>, exported as
# Kestrom::<name>, and described to programs built without CMake by
# lib/pkgconfig/<name>.pc. Its build include folders stay as they are for
# the build tree; an installed caller sees the installed folder instead.
# Libraries it links publicly must be exported before it. A shared
# library gets the project's version: file libX.so.1.0.0, soname
# libX.so.1 (the major version), link libX.so for the linker.
function(ks_install_library target)
  cmake_parse_arguments(ARG "" "EXPORT_NAME;DESCRIPTION" "HEADERS" ${ARGN})
  set(name ${target})
  if(ARG_EXPORT_NAME)
    set(name ${ARG_EXPORT_NAME})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  endif()
  set(dest ${KS_INSTALL_INCLUDEDIR}/${name})
  get_target_property(type ${target} TYPE)

  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped)
  if(dirs)
    foreach(d IN LISTS dirs)
      if(d MATCHES "^\\$<")
        list(APPEND wrapped "${d}")
      else()
        list(APPEND wrapped "$<BUILD_INTERFACE:${d}>")
      endif()
    endforeach()
  endif()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${dest}>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")

  # Exported libraries and system libraries travel with the target;
  # anything else a library links publicly (Qt for the runtime's dialogs,
  # which no installed header uses) stays a build-tree matter.
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  set(kept)
  if(links)
    foreach(l IN LISTS links)
      # (Imported targets of a folder, Qt's among them, are not visible
      # here: a name with "::" is a target too.)
      if(l MATCHES "^\\$<" OR l IN_LIST KS_EXPORTED_TARGETS OR NOT (TARGET ${l} OR l MATCHES "::"))
        list(APPEND kept "${l}")
      else()
        if(type STREQUAL "STATIC_LIBRARY")
          message(FATAL_ERROR "${target}: the installed static library would need ${l}, which is not installed")
        endif()
        list(APPEND kept "$<BUILD_INTERFACE:${l}>")
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${kept}")
  endif()

  # A caller of libraries built with the sanitizers (the test build) links
  # their runtime first.
  if(KS_SANITIZE)
    target_link_options(${target} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  endif()

  set(files)
  foreach(h IN LISTS ARG_HEADERS)
    list(APPEND files ${PROJECT_SOURCE_DIR}/${h})
  endforeach()
  install(FILES ${files} DESTINATION ${dest})
  ks_install_folder(${dest})
  ks_install_destination(libdir ${target} LIBRARY)
  ks_install_folder(${libdir})
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  install(TARGETS ${target} EXPORT KestromTargets
    LIBRARY DESTINATION ${libdir}
    ARCHIVE DESTINATION ${libdir})
  ks_install_pkgconfig(${target} ${name} ${libdir} "${ARG_DESCRIPTION}")
  set_target_properties(${target} PROPERTIES KS_INSTALLED ON KS_PKGCONFIG_NAME ${name})
  set(KS_EXPORTED_TARGETS ${KS_EXPORTED_TARGETS} ${target} PARENT_SCOPE)
endfunction()

# lib/pkgconfig/<name>.pc: what the imported target Kestrom::<name> says,
# for pkg-config. The libraries it links that are exported become
# Requires, other libraries (system ones) and the sanitizers' link option
# of the test build join Libs. The prefix is found from the file's own
# place, so a moved tree stays right.
function(ks_install_pkgconfig target name libdir description)
  if(NOT description)
    message(FATAL_ERROR "${target}: ks_install_library needs a DESCRIPTION for its pkg-config file")
  endif()
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  set(requires)
  set(libs)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
      set(output ${target})
    endif()
    set(libs "-L\${libdir} -l${output}")
  endif()
  if(links)
    foreach(l IN LISTS links)
      # A static library's own dependencies come as $<LINK_ONLY:...>;
      # what only the build tree sees is left out.
      if(l MATCHES "^\\$<LINK_ONLY:(.*)>$")
        set(l ${CMAKE_MATCH_1})
      elseif(l MATCHES "^\\$<")
        continue()
      endif()
      if(TARGET ${l} OR l MATCHES "::")
        get_target_property(required ${l} KS_PKGCONFIG_NAME)
        if(NOT required)
          message(FATAL_ERROR "${target}: links ${l}, which has no pkg-config file")
        endif()
        list(APPEND requires ${required})
      elseif(l MATCHES "^-")
        string(APPEND libs " ${l}")
      else()
        string(APPEND libs " -l${l}")
      endif()
    endforeach()
  endif()
  if(KS_SANITIZE)
    string(APPEND libs " -fsanitize=address,undefined")
  endif()
  list(JOIN requires " " requires)
  string(REGEX REPLACE "[^/]+" ".." up "${libdir}/pkgconfig")
  set(pc ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc)
  file(WRITE ${pc}
    "prefix=\${pcfiledir}/${up}\n"
    "libdir=\${prefix}/${libdir}\n"
    "includedir=\${prefix}/${KS_INSTALL_INCLUDEDIR}/${name}\n"
    "\n"
    "Name: ${name}\n"
    "Description: ${description}\n"
    "Version: ${PROJECT_VERSION}\n")
  if(requires)
    file(APPEND ${pc} "Requires: ${requires}\n")
  endif()
  file(APPEND ${pc} "Cflags: -I\${includedir}\n")
  if(libs)
    file(APPEND ${pc} "Libs: ${libs}\n")
  endif()
  install(FILES ${pc} DESTINATION ${libdir}/pkgconfig)
  ks_install_folder(${libdir}/pkgconfig)
endfunction()

# The runtime: every header of the platform but the Qt view of a model
# dialog and the internal ones.
file(GLOB _ks_platform_headers RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/platform/*/*.h)
list(FILTER _ks_platform_headers EXCLUDE REGEX "_p\\.h$|/ksmodeldialog\\.h$|/ksallochooks\\.h$")
ks_install_library(ksplatform
  DESCRIPTION "Kestrom runtime: automation types, objects, activation, registry, dialogs, files"
  HEADERS ${_ks_platform_headers})
# Its headers (and so those of every library over it) need C++17.
target_compile_features(ksplatform INTERFACE cxx_std_17)

# The data-services contract (interfaces, identifiers, member tables).
ks_install_library(kscontract
  DESCRIPTION "Kestrom data-services interfaces, identifiers and member tables"
  HEADERS
  dataservices/contract/kscontract.h
  dataservices/contract/kscontractenums.h
  dataservices/contract/kscontractinfo.h
  dataservices/contract/kscontrols.h)

# The provider framework: spectra, chromatograms and the Direct handles
# the client library fills, and the bases a provider is built on.
file(GLOB _ks_framework_headers RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/dataservices/framework/*.h)
ks_install_library(ksframework
  DESCRIPTION "Kestrom provider framework: spectra, chromatograms, arithmetic, reader bases"
  HEADERS ${_ks_framework_headers})

ks_install_library(KSDataServices
  DESCRIPTION "Kestrom data-services client library"
  HEADERS dataservices/client/ksdataservices.h)

ks_install_library(Pellumor
  DESCRIPTION "Kestrom settings in the registry"
  HEADERS
  support/settings/pellumor.h
  support/settings/pellumorapi.h
  support/settings/fregkey.h
  support/settings/valkeys.h
  support/settings/tavrionsettings.h
  support/settings/profilefuncs.h
  support/settings/deviceconfig.h)

ks_install_library(Aldoven
  DESCRIPTION "Kestrom audit and history database"
  HEADERS
  support/audit/aldovenapi.h
  support/audit/auditlogset.h
  support/audit/daodb.h
  support/audit/daoexception.h
  support/audit/qeldatabase.h
  support/audit/qeldifferencer.h)

ks_install_library(Zentar32
  DESCRIPTION "Kestrom dBASE III record files"
  HEADERS support/recordfile/include/zentar32.h)

ks_install_library(Yarbex
  DESCRIPTION "Kestrom NMR data processing"
  HEADERS
  nmr/dataproc/yarbex.h
  nmr/dataproc/dpi.h
  nmr/dataproc/resultcode.h
  nmr/dataproc/dataproclib.h
  nmr/dataproc/hostobjects.h
  nmr/dataproc/measure.h
  nmr/dataproc/verification.h)

# The raw-file library is a component: a caller creates its objects with
# CoCreateInstance and links only the runtime. Its target carries the
# interface declarations.
add_library(ombrel2_interfaces INTERFACE)
target_link_libraries(ombrel2_interfaces INTERFACE ksplatform)
ks_install_library(ombrel2_interfaces EXPORT_NAME Ombrel2
  DESCRIPTION "Kestrom raw-file library interfaces (the component is created through the runtime)"
  HEADERS
  rawfile/ombrel.h
  rawfile/zylvir.h)

install(EXPORT KestromTargets NAMESPACE Kestrom:: DESTINATION ${KS_INSTALL_CMAKEDIR})
ks_install_folder(${KS_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/package/KestromConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/KestromConfig.cmake
  INSTALL_DESTINATION ${KS_INSTALL_CMAKEDIR})
# find_package(Kestrom 1.0) takes any 1.x at least as new as asked for.
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/package/KestromConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/package/KestromConfig.cmake
  ${CMAKE_BINARY_DIR}/package/KestromConfigVersion.cmake
  DESTINATION ${KS_INSTALL_CMAKEDIR})

# Every target of the build, folder by folder.
function(ks_collect_targets out dir)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ks_collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# True when a path lies in a folder of tests, fuzz targets, benchmarks or
# test support.
function(ks_test_path out path)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
  if("/${rel}/" MATCHES "/(tests|fuzz|bench|testsupport|selftest)/")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# The rest: every shared library, module and program that the release
# build makes. Not installed: targets of the test helpers (KS_TEST_ONLY),
# targets named as tests (the main job passes them by as well), targets
# defined in a folder of tests, fuzz targets or benchmarks, and targets
# whose every source lies in such a folder (the probes and sample
# components a test builds beside the library it tests).
ks_collect_targets(_ks_all_targets ${PROJECT_SOURCE_DIR})
foreach(t IN LISTS _ks_all_targets)
  get_target_property(type ${t} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    continue()
  endif()
  get_target_property(done ${t} KS_INSTALLED)
  get_target_property(testonly ${t} KS_TEST_ONLY)
  if(done OR testonly OR t MATCHES "test")
    continue()
  endif()
  get_target_property(dir ${t} SOURCE_DIR)
  ks_test_path(in_tests ${dir})
  if(in_tests)
    continue()
  endif()
  get_target_property(sources ${t} SOURCES)
  set(outside_tests OFF)
  foreach(s IN LISTS sources)
    if(s MATCHES "^\\$<")
      set(outside_tests ON)
      break()
    endif()
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${dir})
    ks_test_path(in_tests ${s})
    if(NOT in_tests)
      set(outside_tests ON)
      break()
    endif()
  endforeach()
  if(NOT outside_tests)
    continue()
  endif()
  if(type STREQUAL "EXECUTABLE")
    ks_install_destination(dest ${t} RUNTIME)
    install(TARGETS ${t} RUNTIME DESTINATION ${dest})
  else()
    ks_install_destination(dest ${t} LIBRARY)
    install(TARGETS ${t} LIBRARY DESTINATION ${dest})
  endif()
  ks_install_folder(${dest})
endforeach()

get_property(_ks_folders GLOBAL PROPERTY KS_INSTALL_FOLDERS)
list(REMOVE_DUPLICATES _ks_folders)
list(JOIN _ks_folders "\n" _ks_folders)
file(WRITE ${CMAKE_BINARY_DIR}/KsInstallFolders.txt "${_ks_folders}\n")

if(KS_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/package/tests ${CMAKE_BINARY_DIR}/cmake/package/tests)
endif()
