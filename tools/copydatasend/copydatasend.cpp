// copydatasend: hands a block of bytes to the window of a caption with WM_COPYDATA (FindWindowW, SendMessageTimeoutW).
//   copydatasend.exe <caption> <file>     the file's bytes (one trace packet) as the block
// The Windows counterpart of the C sender in docs/windows-differences.md. It waits at most 5 s
// for the window's answer (SendMessageTimeoutW, not SendMessageW), so that a window that
// stopped answering does not hang it. Exit status 0 when the window took the block, 1 when
// there is no such window or it did not answer in time.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copydatasend <caption> <file>\n");
    return 2;
  }
  std::vector<char> block;
  if (FILE* file = _wfopen(argv[2], L"rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) block.insert(block.end(), buffer, buffer + n);
    std::fclose(file);
  } else {
    std::fprintf(stderr, "copydatasend: cannot read the file\n");
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[1]);
  if (!window) {
    std::fprintf(stderr, "copydatasend: no window of that caption\n");
    return 1;
  }
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>(block.size());
  data.lpData = block.data();
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result)) {
    std::fprintf(stderr, "copydatasend: the window did not answer\n");
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(result));
  return 0;
}
