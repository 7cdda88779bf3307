# Turns the header's plain comments into the reference's entries as Doxygen
# reads them: the opening comment describes the file, each "---- Name"
# comment opens a group of that name (its text the group's description), a
# comment above a declaration documents it and one after it on its line
# documents that line. Line numbers are kept, so warnings point at the header.
function group_id(title,    id) {
  id = tolower(title)
  gsub(/[^a-z0-9]+/, "_", id)
  sub(/^_/, "", id); sub(/_$/, "", id)
  return id
}
NR == 1 && /^\/\*$/ { print "/** @file"; next }
/^\/\* ---- / {
  line = $0
  sub(/^\/\* ---- /, "", line)
  closed = sub(/ *\*\/ *$/, "", line)
  sub(/ *---*-.*$/, "", line)
  title = line
  # "Constructors: null when ..." is the group Constructors, with the rest
  # of the line in brackets.
  if (index(line, ": ")) title = substr(line, 1, index(line, ": ") - 1)
  out = (groups++ ? "/** @} */ " : "") "/** @defgroup " group_id(title) " " line
  if (index(line, ": ")) out = "/** @} */ /** @defgroup " group_id(title) " " title " (" substr(line, index(line, ": ") + 2) ")"
  if (closed) print out " */ /** @{ */"
  else { print out; in_section = 1 }
  next
}
in_section {
  line = $0
  if (sub(/\*\/ *$/, "*/ /** @{ */", line)) in_section = 0
  print line
  next
}
/^#endif \/\* KIVO_UI_H \*\// && groups { print "/** @} */ " $0; next }
{
  line = $0
  if (line ~ /^ *\/\* /) sub(/\/\* /, "/** ", line)                # a comment above: its entry
  else if (line ~ /[^ ] +\/\* /) sub(/ \/\* /, " /**< ", line)     # after a declaration: that one's
  print line
}
