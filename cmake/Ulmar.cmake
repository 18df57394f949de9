# Ulmar.cmake -- shared build rules: warnings, sanitizers, non-PIE linking, folder libraries.

set(ULMAR_WARNINGS -Wall -Wextra)
if(ULMAR_WERROR)
  list(APPEND ULMAR_WARNINGS -Werror)
endif()

set(ULMAR_SAN_FLAGS "")
if(ULMAR_SANITIZE)
  set(ULMAR_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(ULMAR_TSAN)
  set(ULMAR_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

# Every target of the program is built without position independence and linked -no-pie, so
# the program's static data lies below 4 GB (see Addr32). Driver libraries opt back in.
add_library(ulmar_options INTERFACE)
target_compile_options(ulmar_options INTERFACE ${ULMAR_WARNINGS} ${ULMAR_SAN_FLAGS})
# The tests' own code (targets that set ULMAR_TEST_CODE) leaves out one check of the
# undefined-behaviour sanitizer, the dynamic type of each object a member is called on (vptr): it
# instruments every call on GoogleTest's polymorphic fixtures and assertions and took a fifth of
# the sanitized build of the tests. The game's code, whose one polymorphic class is the sound
# sink, keeps every check.
if(ULMAR_SANITIZE)
  target_compile_options(ulmar_options INTERFACE $<$<BOOL:$<TARGET_PROPERTY:ULMAR_TEST_CODE>>:-fno-sanitize=vptr>)
endif()
target_link_options(ulmar_options INTERFACE ${ULMAR_SAN_FLAGS})
# A program links the folder libraries as a group, and a copy of the group may come after the
# system libraries (PNG, SDL2): an object taken from it there (whichever object first defines a
# template instance another library asks for, which differs with the build type's optimiser)
# must still find them, so they are kept even where nothing before them asked for them yet.
target_link_options(ulmar_options INTERFACE -Wl,--no-as-needed)
target_include_directories(ulmar_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
find_package(Threads REQUIRED)
target_link_libraries(ulmar_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

add_library(ulmar_nopie INTERFACE)
target_compile_options(ulmar_nopie INTERFACE -fno-pie)
# The image is linked at 1 GB so that no static address has a top byte of 1..15, which display
# lists read as segment numbers.
target_link_options(ulmar_nopie INTERFACE -no-pie -Wl,-Ttext-segment=0x40000000)

set(ULMAR_LIBRARIES "" CACHE INTERNAL "")

# ulmar_library(folder): every .cpp below src/<folder> becomes the static library ulmar_<folder>.
function(ulmar_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(ulmar_${folder} STATIC ${sources})
  target_link_libraries(ulmar_${folder} PUBLIC ulmar_options ulmar_nopie)
  set(ULMAR_LIBRARIES ${ULMAR_LIBRARIES} ulmar_${folder} CACHE INTERNAL "")
endfunction()

# ulmar_link_game(target [text library]): links the whole game (all folder libraries, and the
# edition's texts when given; they may call one another through their public headers, so the
# linker rescans the group).
function(ulmar_link_game target)
  string(JOIN "," group ${ULMAR_LIBRARIES} ${ARGN})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group}>" ulmar_options ulmar_nopie)
endfunction()

# ulmar_executable(name sources... [TEXT edition]): a program of the project, linked -no-pie.
function(ulmar_executable name)
  cmake_parse_arguments(arg "" "TEXT" "" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  if(arg_TEXT)
    ulmar_link_game(${name} ulmar_text_${arg_TEXT})
  else()
    ulmar_link_game(${name})
  endif()
endfunction()
