#!/bin/sh
# Builds and runs every test suite: the development build (warnings as errors),
# the documents' examples, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the browser page in Chromium, Firefox ESR and
# WebKitGTK (against the development build's command), the Windows build under
# Wine and the aarch64 encoders under qemu-user.
set -eu
cd "$(dirname "$0")/.."

cmake --workflow --preset dev
# Built first: the documents' cmd examples run with it under Wine.
cmake --preset windows
cmake --build --preset windows
cmake --workflow --preset docs
cmake --workflow --preset sanitize
cmake --workflow --preset web
cmake --workflow --preset windows
cmake --workflow --preset aarch64
