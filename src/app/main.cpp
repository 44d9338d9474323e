// torvex: program entry.

#include "app/program.h"

int main(int argc, char** argv) { return tvx::app::programMain(argc, argv); }
