# Writes the R package's src/Makevars.in from CMake's own model of the shared
# library (the file API reply of a configured build tree), so that the package
# compiles exactly the sources of liborvandel with exactly their flags.
#
#   cmake -DREPLY_DIR=<build>/.cmake/api/v1/reply -DSOURCE_DIR=<repository>
#         -DMAKEVARS=<out>/Makevars.in -DMANIFEST=<out>/manifest.txt
#         -P scripts/r-package-makevars.cmake
#
# Makevars.in compiles each library file with an explicit rule: R's own flags
# first, then the library's (optimization, -std, floating point, visibility,
# defines, include paths), so that the library's flags win. Flags that CMake
# gives only some files (the instruction sets of the vector kernels) become
# @ORVANDEL_FLAGS_k@, which the package's configure script fills in when the
# installing compiler takes them, as check_cxx_compiler_flag decides for the
# CMake build. MANIFEST lists the sources (relative to SOURCE_DIR) and, after
# a line "includes", the include directories, for the build script to copy.
cmake_minimum_required(VERSION 3.25)

foreach(variable REPLY_DIR SOURCE_DIR MAKEVARS MANIFEST)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "r-package-makevars.cmake: -D${variable}=... is required")
  endif()
endforeach()

file(GLOB index_files "${REPLY_DIR}/index-*.json")
list(LENGTH index_files index_count)
if(NOT index_count EQUAL 1)
  message(FATAL_ERROR "expected one file-API index in ${REPLY_DIR}, found ${index_count}")
endif()
file(READ "${index_files}" index)
string(JSON codemodel_file GET "${index}" reply codemodel-v2 jsonFile)
file(READ "${REPLY_DIR}/${codemodel_file}" codemodel)

# Target name -> reply file, and id -> name.
string(JSON target_count LENGTH "${codemodel}" configurations 0 targets)
math(EXPR last "${target_count} - 1")
foreach(t RANGE ${last})
  string(JSON name GET "${codemodel}" configurations 0 targets ${t} name)
  string(JSON id GET "${codemodel}" configurations 0 targets ${t} id)
  string(JSON json_file GET "${codemodel}" configurations 0 targets ${t} jsonFile)
  set(target_file_${name} "${REPLY_DIR}/${json_file}")
  string(MAKE_C_IDENTIFIER "${id}" id_key)
  set(target_name_${id_key} "${name}")
endforeach()
if(NOT DEFINED target_file_orvandel)
  message(FATAL_ERROR "no target 'orvandel' in the CMake model")
endif()

# The shared library and the object libraries it is linked from.
file(READ "${target_file_orvandel}" library_json)
set(targets orvandel)
string(JSON dependency_count ERROR_VARIABLE no_dependencies LENGTH "${library_json}" dependencies)
if(NOT no_dependencies AND dependency_count GREATER 0)
  math(EXPR last "${dependency_count} - 1")
  foreach(d RANGE ${last})
    string(JSON id GET "${library_json}" dependencies ${d} id)
    string(MAKE_C_IDENTIFIER "${id}" id_key)
    list(APPEND targets "${target_name_${id_key}}")
  endforeach()
endif()

# The FIELD of every element of the array at the JSON path ARGN (empty when
# the array is absent or empty).
function(json_array_fields out json field)
  set(values "")
  string(JSON count ERROR_VARIABLE absent LENGTH "${json}" ${ARGN})
  if(NOT absent AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON value GET "${json}" ${ARGN} ${i} ${field})
      list(APPEND values "${value}")
    endforeach()
  endif()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# Each compile group: its flags as one list (fragments, defines, includes).
set(groups "")
set(sources "")
set(include_dirs "")
set(group_number 0)
foreach(target IN LISTS targets)
  file(READ "${target_file_${target}}" target_json)
  string(JSON group_count ERROR_VARIABLE no_groups LENGTH "${target_json}" compileGroups)
  if(no_groups OR group_count EQUAL 0)
    continue()
  endif()
  math(EXPR last_group "${group_count} - 1")
  foreach(g RANGE ${last_group})
    string(JSON language GET "${target_json}" compileGroups ${g} language)
    if(NOT language STREQUAL "CXX")
      message(FATAL_ERROR "target ${target} compiles ${language} sources: "
        "the R package's Makevars knows only C++ library sources")
    endif()
    set(flags "")
    json_array_fields(fragments "${target_json}" fragment compileGroups ${g} compileCommandFragments)
    foreach(fragment IN LISTS fragments)
      separate_arguments(tokens UNIX_COMMAND "${fragment}")
      list(APPEND flags ${tokens})
    endforeach()
    json_array_fields(defines "${target_json}" define compileGroups ${g} defines)
    foreach(define IN LISTS defines)
      list(APPEND flags "-D${define}")
    endforeach()
    json_array_fields(paths "${target_json}" path compileGroups ${g} includes)
    foreach(path IN LISTS paths)
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
      if(relative MATCHES "^\\.\\." OR IS_ABSOLUTE "${relative}")
        message(FATAL_ERROR "include directory ${path} lies outside the repository")
      endif()
      list(APPEND flags "-Ilibrary/${relative}")
      list(APPEND include_dirs "${relative}")
    endforeach()
    set(group_flags_${group_number} "${flags}")
    set(group_sources_${group_number} "")
    string(JSON index_count LENGTH "${target_json}" compileGroups ${g} sourceIndexes)
    math(EXPR last "${index_count} - 1")
    foreach(s RANGE ${last})
      string(JSON source_index GET "${target_json}" compileGroups ${g} sourceIndexes ${s})
      string(JSON path GET "${target_json}" sources ${source_index} path)
      if(IS_ABSOLUTE "${path}")
        file(RELATIVE_PATH path "${SOURCE_DIR}" "${path}")
      endif()
      list(APPEND group_sources_${group_number} "${path}")
      list(APPEND sources "${path}")
    endforeach()
    list(APPEND groups ${group_number})
    math(EXPR group_number "${group_number} + 1")
  endforeach()
endforeach()
if(NOT groups)
  message(FATAL_ERROR "the CMake model of 'orvandel' has no sources")
endif()
list(REMOVE_DUPLICATES include_dirs)

# Flags of every group, in the order of the first; the rest per group.
list(GET groups 0 first)
set(common_flags "")
foreach(flag IN LISTS group_flags_${first})
  set(everywhere TRUE)
  foreach(g IN LISTS groups)
    if(NOT flag IN_LIST group_flags_${g})
      set(everywhere FALSE)
    endif()
  endforeach()
  if(everywhere)
    list(APPEND common_flags "${flag}")
  endif()
endforeach()

# The arithmetic of every result rests on these.
foreach(required -ffp-contract=off -frounding-math)
  if(NOT required IN_LIST common_flags)
    message(FATAL_ERROR "the library's sources are not all compiled with ${required}")
  endif()
endforeach()
foreach(g IN LISTS groups)
  if(group_flags_${g} MATCHES "-ffast-math|-Ofast")
    message(FATAL_ERROR "fast-math flags among the library's: ${group_flags_${g}}")
  endif()
endforeach()

# The vector instruction sets and their flags, from the library's one list.
file(READ "${SOURCE_DIR}/src/kernels/isa_list.h" isa_list_text)
string(REGEX MATCHALL "X\\([a-z0-9_]+, *\"[^\"]*\"\\)" isa_entries "${isa_list_text}")
set(vector_isas "")
foreach(entry IN LISTS isa_entries)
  string(REGEX MATCH "X\\(([a-z0-9_]+), *\"([^\"]*)\"\\)" _ "${entry}")
  list(APPEND vector_isas ${CMAKE_MATCH_1})
  set(isa_flags_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

# Distinct per-group flag sets, numbered for configure.
set(extra_sets "")
foreach(g IN LISTS groups)
  set(extra "")
  foreach(flag IN LISTS group_flags_${g})
    if(NOT flag IN_LIST common_flags)
      list(APPEND extra "${flag}")
    endif()
  endforeach()
  string(JOIN " " extra_text ${extra})
  set(group_extra_${g} "")
  if(NOT extra_text STREQUAL "")
    list(FIND extra_sets "${extra_text}" k)
    if(k EQUAL -1)
      list(LENGTH extra_sets k)
      list(APPEND extra_sets "${extra_text}")
    endif()
    math(EXPR k "${k} + 1")
    set(group_extra_${g} "$(ORVANDEL_FLAGS_${k})")
  endif()
  # A vector kernel file must carry its instruction set wherever CMake gives
  # instruction sets at all (an x86 compiler); a new kernel file left out of
  # set_source_files_properties would otherwise be built for the baseline.
  foreach(source IN LISTS group_sources_${g})
    foreach(isa IN LISTS vector_isas)
      if(source MATCHES "_${isa}\\.cpp$" AND NOT extra_text MATCHES "${isa_flags_${isa}}")
        set(unflagged_kernels "${unflagged_kernels} ${source}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(extra_sets AND unflagged_kernels)
  message(FATAL_ERROR "vector kernel files built without their instruction set:${unflagged_kernels} "
    "(see set_source_files_properties in src/CMakeLists.txt)")
endif()

# Makevars.in
string(JOIN " " common_text ${common_flags})
set(objects "")
set(rules "")
foreach(g IN LISTS groups)
  foreach(source IN LISTS group_sources_${g})
    string(REGEX REPLACE "\\.[^.]*$" ".o" object "library/${source}")
    list(APPEND objects "${object}")
    string(APPEND rules "${object}: library/${source}\n"
      "\t$(CXX) $(ALL_CPPFLAGS) $(ALL_CXXFLAGS) $(ORVANDEL_FLAGS) ${group_extra_${g}} -c library/${source} -o $@\n")
  endforeach()
endforeach()
string(JOIN " \\\n  " objects_text ${objects})
set(extra_text "")
set(k 0)
foreach(set_flags IN LISTS extra_sets)
  math(EXPR k "${k} + 1")
  string(APPEND extra_text "# orvandel-flags ${k}: ${set_flags}\nORVANDEL_FLAGS_${k} = @ORVANDEL_FLAGS_${k}@\n")
endforeach()
file(WRITE "${MAKEVARS}"
"# Written by scripts/build-r-package.sh from the CMake build of liborvandel;
# configure turns it into Makevars. Each library file is compiled with R's
# flags followed by the library's own, which take precedence.
CXX_STD = CXX17
PKG_CPPFLAGS = -Ilibrary/include
ORVANDEL_FLAGS = ${common_text} @ORVANDEL_X86_32_FLAGS@
${extra_text}
OBJECTS = init.o gdm_a.o \\
  ${objects_text}

all: $(SHLIB)

${rules}")

string(JOIN "\n" manifest_text ${sources} includes ${include_dirs})
file(WRITE "${MANIFEST}" "${manifest_text}\n")
