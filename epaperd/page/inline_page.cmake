# cmake -DPAGE_DIR=dir -DOUTPUT=file.html -P inline_page.cmake
# Writes dir/index.html with its style and script put in place of the marks
# /* @page.css@ */ and /* @page.js@ */, so the page is one file that loads
# nothing else.
file(READ ${PAGE_DIR}/index.html page)
foreach(part page.css page.js)
  set(mark "/* @${part}@ */")
  string(FIND "${page}" "${mark}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE_DIR}/index.html lacks the mark ${mark}")
  endif()
  file(READ ${PAGE_DIR}/${part} text)
  # An end tag inside the text would close the element early.
  if(text MATCHES "</(style|script)")
    message(FATAL_ERROR "${PAGE_DIR}/${part} holds an end tag of <style> or <script>")
  endif()
  string(REPLACE "${mark}" "${text}" page "${page}")
endforeach()
file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
