#pragma once
// What each platform's file source (file_io_posix.cpp, file_io_win.cpp) gives
// the part of the file operations that both share (file_io.cpp).

#include <string_view>

namespace tvx::core {

// One write of the start of `data` (an interrupted one is retried): the
// bytes written, or -1 with errno set. Allocates nothing, takes no lock of
// ours: the crash reports write through it.
long writeSome(int fd, std::string_view data);

}  // namespace tvx::core
