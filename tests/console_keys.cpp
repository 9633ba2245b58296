// Starts a program in this console and leaves the console to it, as Explorer
// gives a program a window of its own; then, once told, presses keys in it.
//   console_keys GO RESULT PROGRAM [ARG...]
// When the file GO exists it presses Shift, Ctrl, Alt and the Windows key,
// each alone, then x. RESULT gets one line: "ok" when the program outlived
// the modifiers and ended on x, having read it; otherwise what went wrong.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void press(HANDLE in, WORD key, wchar_t c, bool up) {
  INPUT_RECORD r[2]{};
  for (int i = 0; i < 2; ++i) {
    r[i].EventType = KEY_EVENT;
    r[i].Event.KeyEvent.bKeyDown = i == 0;
    r[i].Event.KeyEvent.wRepeatCount = 1;
    r[i].Event.KeyEvent.wVirtualKeyCode = key;
    r[i].Event.KeyEvent.uChar.UnicodeChar = c;
  }
  DWORD put = 0;
  WriteConsoleInputW(in, r, up ? 2 : 1, &put);
}

int finish(const wchar_t* result, const char* said) {
  if (FILE* f = _wfopen(result, L"w")) {
    std::fprintf(f, "%s\n", said);
    std::fclose(f);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const wchar_t* go = argv[1];
  const wchar_t* result = argv[2];
  std::wstring line;
  for (int i = 3; i < argc; ++i) {
    const std::wstring arg = argv[i];
    line +=
        (i > 3 ? L" " : L"") + (arg.find(L' ') == std::wstring::npos ? arg : L"\"" + arg + L"\"");
  }
  // Kept after this process leaves the console: the keys go in through it.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return finish(result, "no console input");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return finish(result, "could not start the program");
  FreeConsole();

  while (GetFileAttributesW(go) == INVALID_FILE_ATTRIBUTES)
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0)
      return finish(result, "ended without waiting");
  for (const int modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN})
    press(in, static_cast<WORD>(modifier), 0, true);
  // Time for a program that took a modifier for a key to end on it.
  if (WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0)
    return finish(result, "ended on a modifier alone");
  press(in, 'X', L'x', false);
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0)
    return finish(result, "still waiting 30 s after x");
  DWORD left = 0;
  GetNumberOfConsoleInputEvents(in, &left);
  return finish(result, left == 0 ? "ok" : "ended, but x was left unread");
}
