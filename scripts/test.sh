#!/bin/sh
# Builds and runs every test suite: the development build (warnings as errors)
# and the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."

cmake --workflow --preset dev
cmake --workflow --preset sanitize
