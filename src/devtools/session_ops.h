#pragma once
// Operations for long runs: "repeat" plays a list of steps a number of times
// in a row, and "memory_check" samples the memory the process holds, keeps
// the sample under a name and bounds the growth since a kept one.
//
// "repeat": "times" (integer, at least 0), "steps" (an array of steps, each
// an object with a registered "op"), "name" (text, shown in messages). Every
// step is checked before the first one runs; the first failure ends it with
// the time and step that failed.
//
// "memory_check": "mark" keeps the sample under that name; "from" compares it
// with the one kept under that name, failing when the bytes the allocations
// hold grew by more than "max_growth_mb" (MB of 1048576 bytes). Freed memory
// goes back to the system before the resident set is read; the message gives
// both figures and the copies the swappable renderer keeps of its textures
// and meshes (what the menus' images, loaded once and kept, add to), with
// their growths, and is written to the log too, so that a check inside
// "repeat" leaves its figures.

namespace tvx::devtools {

void registerSessionOps();

}  // namespace tvx::devtools
