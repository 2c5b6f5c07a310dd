# Follows every relative link of Markdown pages: each must reach a file or
# folder, and a heading of the page where it names one. Prints one line per
# link that does not, and fails when there is one.
#
#   cmake -DROOT=<folder> [-DPAGES=<page>,...] [-DGATHER_FROM=<tree>] -P follow_links.cmake
#
# PAGES: the pages, relative to ROOT, separated by commas, each a name or a
# pattern ("docs/*.md"); without it, every .md file under ROOT.
# GATHER_FROM: first copy into ROOT (emptied) what the Windows zip carries of
# <tree>: the README and every file it leads to (cmake/MarkdownLinks.cmake),
# so that the links are followed where only those files are.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MarkdownLinks.cmake)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<folder> [-DPAGES=...] [-DGATHER_FROM=<tree>] -P follow_links.cmake")
endif()

if(GATHER_FROM)
  file(REMOVE_RECURSE "${ROOT}")
  vhdx_linked_files(carried "${GATHER_FROM}" README.md)
  foreach(path IN LISTS carried)
    cmake_path(GET path PARENT_PATH folder)
    file(COPY "${GATHER_FROM}/${path}" DESTINATION "${ROOT}/${folder}")
  endforeach()
endif()

if(PAGES)
  string(REPLACE "," ";" patterns "${PAGES}")
  set(PAGES "")
  foreach(pattern IN LISTS patterns)
    file(GLOB matched RELATIVE "${ROOT}" "${ROOT}/${pattern}")
    if(NOT matched)
      message(FATAL_ERROR "no page ${ROOT}/${pattern}")
    endif()
    list(APPEND PAGES ${matched})
  endforeach()
else()
  file(GLOB_RECURSE PAGES RELATIVE "${ROOT}" "${ROOT}/*.md")
endif()
list(LENGTH PAGES count)
if(count EQUAL 0)
  message(FATAL_ERROR "no Markdown page under ${ROOT}")
endif()

set(broken 0)
set(followed 0)
foreach(page IN LISTS PAGES)
  cmake_path(GET page PARENT_PATH folder)
  vhdx_markdown_links(links "${ROOT}/${page}")
  foreach(link IN LISTS links)
    math(EXPR followed "${followed} + 1")
    string(FIND "${link}" "#" hash)
    if(hash EQUAL -1)
      set(file "${link}")
      set(heading "")
    else()
      string(SUBSTRING "${link}" 0 ${hash} file)
      math(EXPR after "${hash} + 1")
      string(SUBSTRING "${link}" ${after} -1 heading)
    endif()
    if(file STREQUAL "")
      set(target "${page}")
    else()
      cmake_path(APPEND folder "${file}" OUTPUT_VARIABLE target)
      cmake_path(NORMAL_PATH target)
    endif()
    if(NOT EXISTS "${ROOT}/${target}")
      message("${page}: ${link}: ${target} does not exist")
      math(EXPR broken "${broken} + 1")
    elseif(NOT heading STREQUAL "" AND target MATCHES "\\.md$")
      vhdx_heading_anchors(anchors "${ROOT}/${target}")
      if(NOT heading IN_LIST anchors)
        message("${page}: ${link}: ${target} has no heading #${heading}")
        math(EXPR broken "${broken} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "${broken} of ${followed} links in ${count} pages lead nowhere")
endif()
message("all ${followed} links in ${count} pages lead somewhere")
