#pragma once
// An input stream over the first bytes of an open file: it ends where it was told to,
// however much the file grows meanwhile, and seeks within that range.
#include <cstdint>
#include <istream>
#include <streambuf>
#include <vector>

namespace filerange {

class TFileRangeBuf : public std::streambuf {
public:
    // Reads bytes [0, size) of fd, which stays open and owned by the caller.
    TFileRangeBuf(int fd, std::uint64_t size);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    int FFd;
    std::uint64_t FSize;
    std::uint64_t FBufferStart = 0;  // file offset of the buffer's first byte
    std::vector<char> FBuffer;
};

// An istream over such a range; a read error of the file is raised (EFIBError), never
// taken for its end.
class TFileRangeStream : public std::istream {
public:
    TFileRangeStream(int fd, std::uint64_t size);

private:
    TFileRangeBuf FBuf;
};

}  // namespace filerange
