#include "tests/peers/fake_cli.hpp"

// Stands in for the Claude Code program (`claude`).
int main(int argc, char** argv) { return ramifex::peers::run_fake_cli("fake_claude", argc, argv); }
