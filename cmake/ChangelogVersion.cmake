# The release's version from the top entry of debian/changelog: "tessa (1.0.0) unstable; ..."
# gives 1.0.0. Empty when the file or the entry is missing.
function(tessa_changelog_version changelog out)
  set(version "")
  if(EXISTS "${changelog}")
    file(STRINGS "${changelog}" head LIMIT_COUNT 1)
    string(REGEX MATCH "^[^ ]+ \\(([^)]+)\\)" _ "${head}")
    set(version "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
