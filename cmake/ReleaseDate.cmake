# The date of this release, kept once as seconds since the epoch beside the
# project's version, and written from it as the manual pages and the Debian
# changelog want it: DURVEK_RELEASE_DATE (2026-12-22) and
# DURVEK_CHANGELOG_DATE (Tue, 22 Dec 2026 00:00:00 +0000).
function(durvek_release_dates epoch)
  # string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH when it is set;
  # the caller's value is put back afterwards.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP day "%Y-%m-%d" UTC)
  string(TIMESTAMP stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(DURVEK_RELEASE_DATE "${day}" PARENT_SCOPE)
  set(DURVEK_CHANGELOG_DATE "${stamp}" PARENT_SCOPE)
endfunction()
