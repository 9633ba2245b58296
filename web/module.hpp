// The page's module as C functions: exported by name from WebAssembly, and
// plain functions in a native build, for the test that compares the two.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__wasm__)
#define OCTOVUELCO_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#else
#define OCTOVUELCO_EXPORT(name) extern "C"
#endif

namespace octovuelco::page {

// Why the drop target refuses a name, before it looks at the file.
namespace refusal {
inline constexpr std::uint32_t none = 0, device = 1, trimmed = 2, hex = 3, too_long = 4;
}

}  // namespace octovuelco::page

OCTOVUELCO_EXPORT(names) wchar_t* exported_names();
OCTOVUELCO_EXPORT(answer) wchar_t* exported_answer();
OCTOVUELCO_EXPORT(line) wchar_t* exported_line();
OCTOVUELCO_EXPORT(name_room) std::size_t exported_name_room();
OCTOVUELCO_EXPORT(sizes) std::uint32_t* exported_sizes();
OCTOVUELCO_EXPORT(verdicts) std::uint32_t* exported_verdicts();
OCTOVUELCO_EXPORT(drop_room) std::size_t exported_drop_room();
OCTOVUELCO_EXPORT(head) unsigned char* exported_head();
OCTOVUELCO_EXPORT(head_room) std::size_t exported_head_room();
OCTOVUELCO_EXPORT(results) std::uint32_t* exported_results();
OCTOVUELCO_EXPORT(judge_name) std::uint32_t exported_judge_name(std::size_t size);
OCTOVUELCO_EXPORT(recognise) std::uint32_t exported_recognise(std::size_t n);
OCTOVUELCO_EXPORT(advise) std::uint32_t exported_advise(std::uint32_t what, std::size_t size);
OCTOVUELCO_EXPORT(plan) bool exported_plan(std::size_t count);
