// Writes the fixture's three files into a folder, as the first input of each
// fuzz target's corpus.

#include <iostream>

#include "common/error.h"
#include "fixture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds FOLDER\n";
        return 2;
    }
    try {
        korvel::fuzz::MakeFixture(korvel::dbase::RealFileLayer(), argv[1]);
    } catch (const korvel::Error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
