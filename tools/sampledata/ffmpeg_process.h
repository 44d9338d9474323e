#pragma once
// The platform's part of running the `ffmpeg` command line for the encoder:
// a private scratch folder, a file of this process's own beside another, and
// the ffmpeg process itself (ffmpeg_process_posix.cpp, ffmpeg_process_win.cpp).

#include <filesystem>
#include <string>
#include <vector>

namespace tvx::sampledata {

// A new folder below the temporary folder that only this user can open,
// with a name nobody can guess; empty when none could be made.
std::filesystem::path makeScratchDir();

// A new empty file beside `file`, made by this call alone (so that two
// processes never write the same one); empty when none could be made.
std::filesystem::path makeUniqueFile(const std::filesystem::path& file);

// Runs `ffmpeg` (found on the PATH) with the arguments (UTF-8, no shell),
// standard input empty, standard output and error into `log`. False when it
// could not run (with the reason in `error`) or did not succeed (with `error`
// left empty: the log tells why).
bool spawnFfmpeg(const std::vector<std::string>& args, const std::filesystem::path& log, std::string& error);

}  // namespace tvx::sampledata
