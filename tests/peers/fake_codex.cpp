#include "tests/peers/fake_cli.hpp"

// Stands in for the Codex program (`codex`).
int main(int argc, char** argv) { return ramifex::peers::run_fake_cli("fake_codex", argc, argv); }
