// The retail text tables under cfg: tab or space separated rows, "//" comments.

#include "sample_game.h"

namespace tvx::sampledata {

void addConfigTables(SampleGame& game) {
    game.addText(Place::Archive, "cfg\\carstats.ini", "car statistics of the race",
                 "// car\tmass\tpower\r\n"
                 "car01\t1250\t180\r\n"
                 "car02\t1400\t240\r\n",
                 ZipMethod::Stored);
    game.addText(Place::Archive, "cfg\\Specularity.ini", "scene specularity table",
                 "// material\tspecular\tpower\r\n"
                 "paint\t0.8\t32\r\n"
                 "chrome\t1.0\t64\r\n");
}

}  // namespace tvx::sampledata
