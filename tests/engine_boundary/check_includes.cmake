# Fails when a source includes a widget header, in any of the spellings the compiler would take:
# <QWidget>, <qwidget.h>, <QtWidgets/QWidget>, <QtWidgets>, or a path through a QtWidgets folder.
# The widget headers are the ones installed in WIDGETS_DIR, less the names that the engine's own
# modules also install (QtGui has a qaction.h of its own, which the engine may include).
#
#   cmake -DSOURCES=<folder or file> -DWIDGETS_DIR=<QtWidgets> -DCORE_DIR=<QtCore>
#         -DGUI_DIR=<QtGui> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCES WIDGETS_DIR CORE_DIR GUI_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not given")
    endif()
endforeach()

# An empty set or an empty scan would pass whatever the engine includes.
file(GLOB widget_headers LIST_DIRECTORIES false RELATIVE "${WIDGETS_DIR}" "${WIDGETS_DIR}/*")
if(NOT "QWidget" IN_LIST widget_headers OR NOT "qwidget.h" IN_LIST widget_headers)
    message(FATAL_ERROR "${WIDGETS_DIR} does not hold Qt's widget headers")
endif()
file(GLOB own_headers LIST_DIRECTORIES false RELATIVE "${CORE_DIR}" "${CORE_DIR}/*")
file(GLOB gui_headers LIST_DIRECTORIES false RELATIVE "${GUI_DIR}" "${GUI_DIR}/*")
list(APPEND own_headers ${gui_headers})
if(NOT "QImage" IN_LIST own_headers)
    message(FATAL_ERROR "${GUI_DIR} does not hold Qt's Gui headers")
endif()
list(REMOVE_ITEM widget_headers ${own_headers})

if(IS_DIRECTORY "${SOURCES}")
    file(GLOB_RECURSE sources "${SOURCES}/*.h" "${SOURCES}/*.cpp")
elseif(EXISTS "${SOURCES}")
    set(sources "${SOURCES}")
endif()
if(NOT sources)
    message(FATAL_ERROR "No sources to check at ${SOURCES}")
endif()

set(found 0)
foreach(source ${sources})
    file(STRINGS "${source}" directives REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(directive ${directives})
        if(NOT directive MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "(^|/)QtWidgets(/|$)" OR header IN_LIST widget_headers)
            message(NOTICE "${source}: includes the widget header <${header}>")
            math(EXPR found "${found} + 1")
        endif()
    endforeach()
endforeach()
if(found GREATER 0)
    message(FATAL_ERROR "The engine builds against Qt Core and Gui only: take the widget "
                        "includes out, or move that code to ui/")
endif()
message(STATUS "No widget header included in ${SOURCES}")
