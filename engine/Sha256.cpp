/*
 * Computes SHA-256 incrementally. Update collects bytes into 64-byte blocks, compressing whole
 * blocks straight from the caller's data and buffering the rest. HexDigest appends the padding and
 * bit length through Update itself, then renders FState. Blocks picks once per process between the
 * processor's SHA instructions and the portable Block; both keep FState in the same a-to-h order,
 * so the digest does not depend on the path taken. Hex feeds a stream through one object in 64 KiB
 * reads.
 */
#include "engine/Sha256.h"

#include <algorithm>
#include <cstring>
#include <istream>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only for GCC-compatible x86-64 builds; elsewhere only the portable rounds are compiled.
#define QUILLON_SHA_EXTENSIONS 1
#endif

namespace sha256 {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Every caller passes a shift between 1 and 31; a shift of 0 would make the left shift by 32
// undefined.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#ifdef QUILLON_SHA_EXTENSIONS
// Whether the processor has the SHA extensions (and SSSE3 and SSE4.1, which their use needs).
bool HasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1 must answer with both ECX feature bits named above set; otherwise the portable path
    // is used.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 29)) != 0;
}

// The blocks through the processor's SHA instructions, four rounds per step; the state is
// kept as the instructions take it (ABEF and CDGH).
__attribute__((target("sha,ssse3,sse4.1"))) void ShaExtensionBlocks(std::uint32_t* state, const unsigned char* data,
                                                                     std::size_t blocks) {
    // This shuffle mask reverses the bytes of each 32-bit word, so loaded words are big-endian as
    // Block assembles them.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // These four steps rearrange FState's a-to-h order into the ABEF and CDGH halves the round
    // instructions take.
    dcba = _mm_shuffle_epi32(dcba, 0xB1);
    hgfe = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[4];
        // Each of the 16 steps handles four message words and four rounds. w keeps only the last
        // four word groups, indexed modulo 4. From step 4 on, a group is derived from the four
        // before it.
        for (int g = 0; g < 16; ++g) {
            __m128i words;
            if (g < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteOrder);
            } else {
                words = _mm_sha256msg1_epu32(w[(g - 4) & 3], w[(g - 3) & 3]);
                words = _mm_add_epi32(words, _mm_alignr_epi8(w[(g - 1) & 3], w[(g - 2) & 3], 4));
                words = _mm_sha256msg2_epu32(words, w[(g - 1) & 3]);
            }
            w[g & 3] = words;
            __m128i message = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
            // Each rnds2 performs two rounds from the low two words of message; the 0x0E shuffle
            // moves words 2 and 3 down for the next two.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        // Adds the block's starting state back, as Block does with FState.
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Restores the a-to-h order, so Block and this path can follow each other on the same object.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

TSha256::TSha256()
    : FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void TSha256::Blocks(const unsigned char* data, std::size_t blocks) {
#ifdef QUILLON_SHA_EXTENSIONS
    // A function-local static, so the CPUID probe runs once, on the first call, with thread-safe
    // initialisation.
    static const bool extensions = HasShaExtensions();
    if (extensions) return ShaExtensionBlocks(FState.data(), data, blocks);
#endif
    for (; blocks > 0; --blocks, data += 64) Block(data);
}

void TSha256::Block(const unsigned char* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    std::uint32_t e = FState[4], f = FState[5], g = FState[6], h = FState[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adds the compressed block into the running state; the additions wrap modulo 2^32.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    FState[4] += e;
    FState[5] += f;
    FState[6] += g;
    FState[7] += h;
}

void TSha256::Update(const char* data, std::size_t size) {
    // Counts every byte passed in, including padding later sent by HexDigest; HexDigest therefore
    // reads the length before padding.
    FLength += size;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // For example, with 60 bytes buffered and 10 given, 4 complete and compress the buffer, and
    // the other 6 start a new buffer.
    if (FBuffered > 0) {
        const std::size_t taken = std::min(size, std::size_t{64} - FBuffered);
        std::memcpy(FBuffer + FBuffered, bytes, taken);
        FBuffered += taken;
        bytes += taken;
        size -= taken;
        if (FBuffered < 64) return;
        Blocks(FBuffer, 1);
        FBuffered = 0;
    }
    // Whole blocks straight from the data; the rest waits in the buffer.
    Blocks(bytes, size / 64);
    // size / 64 * 64 is the offset of the tail that is shorter than a block.
    std::memcpy(FBuffer, bytes + size / 64 * 64, size % 64);
    FBuffered = size % 64;
}

std::string TSha256::HexDigest() {
    const std::uint64_t bits = FLength * 8;
    const char one = static_cast<char>(0x80);
    Update(&one, 1);
    const char zero = 0;
    while (FBuffered != 56) Update(&zero, 1);
    // The bit length goes most significant byte first. The eighth byte fills the buffer and
    // compresses the final block.
    for (int i = 7; i >= 0; --i) {
        const char byte = static_cast<char>((bits >> (8 * i)) & 0xFF);
        Update(&byte, 1);
    }
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    // Each state word becomes eight digits, high nibble first.
    for (std::uint32_t word : FState)
        for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
    return hex;
}

std::string Hex(std::istream& in) {
    TSha256 sha;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) sha.Update(buffer, static_cast<std::size_t>(in.gcount()));
    return sha.HexDigest();
}

}  // namespace sha256
