// Writes a reproducible import file of the 30 product fields in catalogue order,
// with the mix a real export has: quoted values, ~~ line breaks in memos, empty
// and refused values, and rows without a code.
//   make-import-file [--short] LINES OUTPUT [SETTINGS_FOLDER]
// With --short, each line holds only a code, a category and a price (about 15
// bytes), so that nearly every cell takes a default or stays empty.
// With SETTINGS_FOLDER, also writes a KVWIZARD.Cfg there whose field order
// reads the 30 fields in catalogue order.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class Random {
public:
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

const std::string kWords[] = {"steel", "garden", "hammer", "blue", "compact", "deluxe", "cordless", "set",
                              "oak",   "brass",  "large",  "red",  "kit",     "tool",   "outdoor",  "classic"};

std::string Words(Random& random, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += kWords[random.Below(16)];
    }
    return text;
}

std::string Price(Random& random)
{
    switch (random.Below(20)) {
    case 0: return "";
    case 1: return "n/a";
    case 2: return "-4.5";
    default: return std::to_string(random.Below(100000)) + "." + std::to_string(random.Below(1000));
    }
}

std::string Memo(Random& random, int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += "~~";
        text += Words(random, 3 + random.Below(4));
    }
    return text;
}

std::string Line(Random& random, long number)
{
    const std::string fields[30] = {
        random.Below(10) == 0 ? "" : "P" + std::to_string(number),
        random.Below(4) == 0 ? "\"" + Words(random, 2) + "\"" : Words(random, 2),
        "\"" + Words(random, 3) + " \"\"" + Words(random, 1) + "\"\"\"",
        Price(random),
        std::to_string(random.Below(25)),
        Price(random),
        Price(random),
        "http://shop.example/p/" + std::to_string(number) + ".html",
        random.Below(2) ? "Yes" : "No",
        random.Below(2) ? "T" : "F",
        std::to_string(random.Below(8)),
        std::to_string(random.Below(7)),
        "img" + std::to_string(number) + ".jpg",
        random.Below(2) ? "1" : "0",
        std::to_string(random.Below(50)),
        random.Below(10) == 0 ? "0x10" : std::to_string(1 + random.Below(20)),
        Words(random, 2),
        "y",
        Memo(random, 1 + random.Below(3)),
        Words(random, 2),
        "n",
        Memo(random, 1 + random.Below(3)),
        random.Below(3) == 0 ? "" : Words(random, 2),
        "",
        random.Below(3) == 0 ? "" : Memo(random, 2),
        "",
        "",
        "",
        Memo(random, 1 + random.Below(3)),
        std::to_string(random.Below(7)),
    };
    std::string line;
    for (int i = 0; i < 30; ++i) {
        if (i > 0)
            line += '\t';
        line += fields[i];
    }
    return line;
}

std::string ShortLine(Random& random, long number)
{
    return "P" + std::to_string(number) + "\t" + kWords[random.Below(16)].substr(0, 3) + "\t" +
           std::to_string(random.Below(100)) + "." + std::to_string(random.Below(10));
}

void WriteSettings(const std::string& folder)
{
    std::ofstream out(folder + "/KVWIZARD.Cfg", std::ios::binary);
    out << "[FieldsOrder]\r\nFields=30\r\n";
    for (int i = 0; i < 30; ++i)
        out << "num" << i << "=" << i << "\r\nchk" << i << "=1\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const bool shortLines = argc > 1 && std::string(argv[1]) == "--short";
    if (shortLines) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-import-file [--short] LINES OUTPUT [SETTINGS_FOLDER]\n");
        return 2;
    }
    const long lines = std::strtol(argv[1], nullptr, 10);
    std::ofstream out(argv[2], std::ios::binary);
    Random random;
    for (long number = 1; number <= lines; ++number)
        out << (shortLines ? ShortLine(random, number) : Line(random, number)) << "\r\n";
    if (argc > 3)
        WriteSettings(argv[3]);
    return out ? 0 : 1;
}
