# The browser page's WebAssembly modules, built by Debian's clang with the
# headers of wasi-libc and libc++-dev-wasm32 alone: the encoders call no C
# library, so none is linked and the modules import nothing.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Nothing links without a C library until the module's own flags say so.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(OCTOVUELCO_BROWSER_PAGE_BUILD ON)
