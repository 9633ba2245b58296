# What the project tells the public about itself, in one place: who makes it,
# where it lives, where each release file is downloaded from, and what it is
# in a line. The packages, the man pages and every channel's recipe take them
# from here. The addresses are placeholders in the .invalid domain until the
# project has a home: change them, run scripts/release.sh again, and the
# recipes it writes are ready to submit.
set(OCTOVUELCO_VENDOR "The octovuelco developers")
set(OCTOVUELCO_CONTACT "${OCTOVUELCO_VENDOR} <octovuelco@users.noreply.invalid>")
set(OCTOVUELCO_HOMEPAGE "https://octovuelco.invalid/")
# {version} and {file} stand for a release's version and one of its files.
set(OCTOVUELCO_DOWNLOAD_URL "https://octovuelco.invalid/releases/{version}/{file}")
# The page of a release's notes, what its NEWS entry says.
set(OCTOVUELCO_RELEASE_NOTES_URL "https://octovuelco.invalid/releases/{version}/")
# Whether the addresses above are a real home yet: until then no text a user
# reads names one (the manuals leave it out, the signatures carry none).
if(OCTOVUELCO_HOMEPAGE MATCHES "\\.invalid/")
  set(OCTOVUELCO_HOME_KNOWN OFF)
else()
  set(OCTOVUELCO_HOME_KNOWN ON)
endif()
set(OCTOVUELCO_SUMMARY "dump a file as hex text for Verilog \$readmemh memory images")
set(OCTOVUELCO_LICENSE MIT)
