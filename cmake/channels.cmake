# Writes each channel's recipe for the release in RELEASE_DIR, into
# RELEASE_DIR/channels/CHANNEL laid out as that channel's repository expects,
# with the addresses of public.cmake and the SHA-256 of the files just built.
#   cmake -DRELEASE_DIR=OUTDIR -DVERSION=X.Y.Z -P cmake/channels.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/public.cmake)
set(templates ${CMAKE_CURRENT_LIST_DIR}/../packaging/channels)
set(out ${RELEASE_DIR}/channels)

function(download_url version file var)
  string(REPLACE "{version}" "${version}" url "${OCTOVUELCO_DOWNLOAD_URL}")
  string(REPLACE "{file}" "${file}" url "${url}")
  set(${var} "${url}" PARENT_SCOPE)
endfunction()

set(ZIP_TOP octovuelco-${VERSION}-windows-x86_64)
file(SHA256 ${RELEASE_DIR}/${ZIP_TOP}.zip ZIP_SHA256)
string(TOUPPER ${ZIP_SHA256} ZIP_SHA256_UPPER)
download_url(${VERSION} ${ZIP_TOP}.zip ZIP_URL)
# Scoop fills in $version itself when it updates the manifest.
download_url("$version" "octovuelco-$version-windows-x86_64.zip" ZIP_URL_PATTERN)
string(REPLACE "{version}" "${VERSION}" RELEASE_NOTES_URL "${OCTOVUELCO_RELEASE_NOTES_URL}")
file(SHA256 ${RELEASE_DIR}/octovuelco-${VERSION}.tar.gz SOURCE_SHA256)
download_url(${VERSION} octovuelco-${VERSION}.tar.gz SOURCE_URL)
set(VENDOR "${OCTOVUELCO_VENDOR}")
set(CONTACT "${OCTOVUELCO_CONTACT}")
set(HOMEPAGE "${OCTOVUELCO_HOMEPAGE}")
set(LICENSE "${OCTOVUELCO_LICENSE}")
# The summary as a sentence's start: "Dump a file ...".
string(SUBSTRING "${OCTOVUELCO_SUMMARY}" 0 1 first)
string(SUBSTRING "${OCTOVUELCO_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(SUMMARY "${first}${rest}")
# The same within a shell's double quotes.
string(REPLACE "$" "\\$" SHELL_SUMMARY "${SUMMARY}")

set(WINGET_MANIFEST_VERSION 1.28.0)
set(WINGET_ID Octovuelco.Octovuelco)
set(winget ${out}/winget/manifests/o/Octovuelco/Octovuelco/${VERSION})
configure_file(${templates}/winget/version.yaml.in ${winget}/${WINGET_ID}.yaml @ONLY)
foreach(part IN ITEMS installer locale.en-US locale.es-ES)
  configure_file(${templates}/winget/${part}.yaml.in ${winget}/${WINGET_ID}.${part}.yaml @ONLY)
endforeach()

configure_file(${templates}/scoop/octovuelco.json.in ${out}/scoop/bucket/octovuelco.json @ONLY)
configure_file(${templates}/msys2/PKGBUILD.in ${out}/msys2/mingw-w64-octovuelco/PKGBUILD @ONLY)
configure_file(${templates}/aur/PKGBUILD.in ${out}/aur/octovuelco/PKGBUILD @ONLY)
configure_file(${templates}/aur/SRCINFO.in ${out}/aur/octovuelco/.SRCINFO @ONLY)
