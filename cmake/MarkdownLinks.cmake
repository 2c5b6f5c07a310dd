# The relative links of Markdown pages, read the one way that both the
# Windows zip (which carries every file the README leads to, Packaging.cmake)
# and the link tests (tests/docs/follow_links.cmake) read them:
#
#   vhdx_markdown_text(<out> <page>)     the page without its fenced code
#                                        blocks, which hold no links
#   vhdx_markdown_links(<out> <page>)    its relative link targets, each as
#                                        written ("../README.md#installing"):
#                                        [text](target) and src="target"; a
#                                        target with a scheme (https:) is left out
#   vhdx_heading_anchors(<out> <page>)   the anchors of its headings
#   vhdx_linked_files(<out> <root> <page>...)
#                                        every file or folder under <root> that
#                                        the pages lead to, link by link through
#                                        the pages they reach, the pages
#                                        included, as paths relative to <root>
#
# CMake's lists are strings joined by ";", and "[" and "]" group their
# elements: the text of a page is kept as one string, and only link targets
# (which hold none of those characters) and anchors become list elements.

function(vhdx_markdown_text out page)
  file(READ "${page}" text)
  set(kept "")
  set(fence "\n```")
  set(text "\n${text}")
  while(TRUE)
    string(FIND "${text}" "${fence}" start)
    if(start EQUAL -1)
      string(APPEND kept "${text}")
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    string(APPEND kept "${before}\n")
    math(EXPR after "${start} + 4")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(FIND "${text}" "${fence}" end)
    if(end EQUAL -1)
      break()  # an unclosed block runs to the end of the page
    endif()
    math(EXPR after "${end} + 4")
    string(SUBSTRING "${text}" ${after} -1 text)
    # The rest of the closing fence's line.
    string(FIND "${text}" "\n" line_end)
    if(line_end EQUAL -1)
      set(text "")
    else()
      string(SUBSTRING "${text}" ${line_end} -1 text)
    endif()
  endwhile()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

function(vhdx_markdown_links out page)
  vhdx_markdown_text(text "${page}")
  # "](" marked, then the characters that would split or group the list of
  # matches dropped: no link target holds them.
  string(REPLACE "](" "@link@(" text "${text}")
  string(REGEX REPLACE "[][;]" "" text "${text}")
  string(REGEX MATCHALL "@link@\\([^) \t\n]+\\)|src=\"[^\"\n]+\"" found "${text}")
  set(links "")
  foreach(link IN LISTS found)
    string(REGEX REPLACE "^@link@\\((.*)\\)$" "\\1" link "${link}")
    string(REGEX REPLACE "^src=\"(.*)\"$" "\\1" link "${link}")
    if(NOT link MATCHES "^[a-z]+:")
      list(APPEND links "${link}")
    endif()
  endforeach()
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

# The anchor a heading gets on the usual Markdown hosts: lower case, spaces
# as hyphens, ASCII punctuation other than hyphens and underscores dropped.
function(vhdx_heading_anchor out heading)
  string(TOLOWER "${heading}" anchor)
  string(REGEX REPLACE "[]\t!\"#$%&'()*+,./:;<=>?@[\\^`{|}~]" "" anchor "${anchor}")
  string(REPLACE " " "-" anchor "${anchor}")
  set(${out} "${anchor}" PARENT_SCOPE)
endfunction()

function(vhdx_heading_anchors out page)
  vhdx_markdown_text(text "${page}")
  # Punctuation is no part of an anchor; these three would split or group
  # the list of headings.
  string(REGEX REPLACE "[][;]" "" text "${text}")
  string(REGEX MATCHALL "\n#+ +[^\n]*" headings "${text}")
  set(anchors "")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^\n#+ +" "" heading "${heading}")
    vhdx_heading_anchor(anchor "${heading}")
    list(APPEND anchors "${anchor}")
  endforeach()
  set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

function(vhdx_linked_files out root)
  set(reached "")
  set(pages "")
  foreach(page IN LISTS ARGN)
    list(APPEND reached "${page}")
    list(APPEND pages "${page}")
  endforeach()
  while(pages)
    list(POP_FRONT pages page)
    cmake_path(GET page PARENT_PATH folder)
    vhdx_markdown_links(links "${root}/${page}")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "#.*$" "" file "${link}")
      if(file STREQUAL "")
        continue()  # a heading of the page itself
      endif()
      cmake_path(APPEND folder "${file}" OUTPUT_VARIABLE target)
      cmake_path(NORMAL_PATH target)
      string(REGEX REPLACE "/$" "" target "${target}")
      if(target MATCHES "^\\.\\./" OR NOT EXISTS "${root}/${target}" OR target IN_LIST reached)
        continue()  # outside the tree, or missing: the link tests say so
      endif()
      list(APPEND reached "${target}")
      if(target MATCHES "\\.md$")
        list(APPEND pages "${target}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${reached}" PARENT_SCOPE)
endfunction()
