#pragma once

namespace cli {

/// Parses varnolite's command line and runs the command: 0 done, 1 failed, 2 a usage error.
int run(int argc, char** argv);

}  // namespace cli
