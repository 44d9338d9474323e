// torvex: program entry.

#include "app/console.h"
#include "app/program.h"

// The object stays alive through programMain, which reads the arguments it supplies.
int main(int argc, char** argv) {
    tvx::app::Utf8Arguments arguments(argc, argv);
    return tvx::app::programMain(arguments.count(), arguments.values());
}
