# Writes ukeysim's man page from its own help: the overview, then each command's --help,
# then the fixed sections of TAIL. Usage:
#   cmake -DUKEYSIM=<program> -DVERSION=<v> -DTAIL=<file> -DOUT=<file> -P ukeysim-man.cmake
function(help_of out)
    execute_process(COMMAND ${UKEYSIM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "ukeysim ${ARGN} --help failed: ${rc}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as a preformatted troff block: backslashes and dashes escaped, no line read as
# a request.
function(as_troff out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

help_of(overview)
# The synopsis says the usage line already.
string(REGEX REPLACE "^Usage:[^\n]*\n" "" overview "${overview}")
string(REGEX MATCH "\nCommands:\n(.*)\n\n" commandBlock "${overview}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" commandLines "\n${CMAKE_MATCH_1}")
as_troff(overviewTroff "${overview}")
set(page ".TH UKEYSIM 1 \"December 2026\" \"UKey Tool ${VERSION}\" \"User Commands\"
.SH NAME
ukeysim \\- drive the virtual keys of the UKey simulator
.SH SYNOPSIS
.B ukeysim
.RB [ \\-\\-store
.IR DIR ]
.I COMMAND
.RI [ ARGS ...]
.SH DESCRIPTION
${overviewTroff}.SH COMMANDS
")
foreach(line ${commandLines})
    string(STRIP "${line}" command)
    help_of(commandHelp ${command})
    as_troff(commandTroff "${commandHelp}")
    string(APPEND page ".SS ${command}\n${commandTroff}")
endforeach()
file(READ ${TAIL} tail)
file(WRITE ${OUT} "${page}${tail}")
