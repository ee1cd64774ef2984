#pragma once
// SHA-256 of a byte stream, for the checksum written beside a log-transport file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace sha256 {

class TSha256 {
public:
    TSha256();
    void Update(const char* data, std::size_t size);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string HexDigest();

private:
    // Compresses whole 64-byte blocks, with the processor's SHA instructions where it has them.
    void Blocks(const unsigned char* data, std::size_t blocks);
    void Block(const unsigned char* block);
    std::array<std::uint32_t, 8> FState;
    unsigned char FBuffer[64];
    std::size_t FBuffered = 0;
    std::uint64_t FLength = 0;
};

// The digest of a stream's bytes from its current position to its end.
std::string Hex(std::istream& in);

}  // namespace sha256
