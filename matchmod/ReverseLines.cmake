# Writes the lines of IN to OUT in the reverse order, each quoted: a linker response file of the
# game library's objects for the module linked in the other order.
file(STRINGS ${IN} lines)
list(REVERSE lines)
set(text "")
foreach(line IN LISTS lines)
  string(APPEND text "\"${line}\"\n")
endforeach()
file(WRITE ${OUT} "${text}")
