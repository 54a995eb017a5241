// Writes the fixture's three files into a folder, as the first input of each
// reader's corpus, and write-0 .. write-3 for fuzz_write: a byte naming the file
// (data, memo, index, journal of a stopped load), then its bytes.

#include <fstream>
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
        const korvel::fuzz::FixtureFiles& clean = korvel::fuzz::Fixture();
        const std::string seeds[] = {clean.dbf, clean.dbt, clean.mdx, korvel::fuzz::StoppedFixture().jnl};
        for (char which = 0; which < 4; ++which) {
            std::ofstream out(std::string(argv[1]) + "/write-" + std::to_string(which), std::ios::binary);
            out << which << seeds[static_cast<int>(which)];
        }
    } catch (const korvel::Error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
