# The menu entry with the launcher's full path in its Exec key, so that a
# session without <prefix>/games on its PATH still starts the game. Run at
# install time, when the prefix is known.
#   quarnel_desktop_entry(SOURCE DEST PROGRAM)
# The path is quoted as desktop files' Exec keys want it
# when it holds anything but plain characters: inside double quotes ", `, $
# and \ take a backslash, then every backslash is doubled as in any string
# value; a % is written %%.
function(quarnel_desktop_entry source dest program)
  set(exec "${program}")
  if(exec MATCHES "[^A-Za-z0-9/._+,=@:-]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
    string(REPLACE "\\" "\\\\" exec "${exec}")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  set(QUARNEL_DESKTOP_EXEC "${exec}")
  configure_file("${source}" "${dest}" @ONLY)
endfunction()
