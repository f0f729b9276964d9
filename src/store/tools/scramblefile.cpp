// Build step: writes a copy of a file with every byte combined with the key byte by
// exclusive-or, the form in which the program carries its schema script.
// Usage: scramblefile KEY INPUT OUTPUT   (KEY a number 1..255, decimal or 0x hex)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KEY INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    const unsigned long key = std::strtoul(argv[1], nullptr, 0);
    if (key == 0 || key > 255) {
        std::fprintf(stderr, "scramblefile: key must be 1..255\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scramblefile: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (char &c : bytes)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "scramblefile: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
