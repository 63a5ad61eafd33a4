// varnolite: the command-line companion of Moravelle, on the same store and monitor link.

#include "cli/command_line.h"
#include "util/logging.h"

int main(int argc, char** argv) {
    util::init_logging();
    return cli::run(argc, argv);
}
