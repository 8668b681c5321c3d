/*
 * Hands the command line to the parser, then to the run unless parsing stops.
 */
#include "Player.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    korel::player::PlayerOptions options;
    if (auto code = korel::player::ParseOptions(args, options)) return *code;
    return korel::player::Run(options, args);
}
